/*
 * A single GLib timeout is both the deadline and the pending flag. start() arms it, and its expiry
 * or a WM_STATE change seen by on_property() runs the map callback, whichever comes first. Both
 * paths clear the timer id before mapping, so one start() maps at most once. Calling start() again
 * begins the wait anew, and destruction cancels a pending map without running it.
 */
#include "host/window_tray/remap_after_withdraw_x11.h"

namespace nb {
namespace {

constexpr guint kWithdrawWaitMs = 1000;
constexpr long kWithdrawnState = 0;

}  // namespace

RemapAfterWithdraw::RemapAfterWithdraw(GtkWindow* window, std::function<void()> map)
    : window_(window), map_(std::move(map)) {
  // GDK delivers property changes only to windows whose event mask asks for them; otherwise the
  // map would wait for the timeout.
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_PROPERTY_CHANGE_MASK);
  property_handler_ = g_signal_connect(window_, "property-notify-event",
                                       G_CALLBACK(+[](GtkWidget*, GdkEventProperty* e, gpointer self) {
                                         static_cast<RemapAfterWithdraw*>(self)->on_property(*e);
                                         return FALSE;
                                       }),
                                       this);
}

RemapAfterWithdraw::~RemapAfterWithdraw() {
  g_clear_handle_id(&timer_, g_source_remove);
  g_signal_handler_disconnect(window_, property_handler_);
}

void RemapAfterWithdraw::start() {
  g_clear_handle_id(&timer_, g_source_remove);
  timer_ = g_timeout_add(
      kWithdrawWaitMs,
      +[](gpointer self) -> gboolean {
        auto* me = static_cast<RemapAfterWithdraw*>(self);
        me->timer_ = 0;
        me->map_();
        return G_SOURCE_REMOVE;
      },
      this);
}

void RemapAfterWithdraw::finish() {
  if (!pending()) return;
  g_clear_handle_id(&timer_, g_source_remove);
  map_();
}

void RemapAfterWithdraw::on_property(const GdkEventProperty& e) {
  if (!pending() || e.atom != gdk_atom_intern_static_string("WM_STATE")) return;
  if (e.state == GDK_PROPERTY_DELETE || wm_state() == kWithdrawnState) finish();
}

// The window's WM_STATE, or -1 where it has none.
long RemapAfterWithdraw::wm_state() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk_window) return -1;
  GdkAtom atom = gdk_atom_intern_static_string("WM_STATE");
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  long state = -1;
  // GDK returns format 32 data as C longs, 8 bytes each on 64-bit Linux, hence the length check
  // against gulong.
  if (gdk_property_get(gdk_window, atom, atom, 0, 1, FALSE, &type, &format, &length, &data) && data &&
      format == 32 && length >= static_cast<gint>(sizeof(gulong)))
    state = static_cast<long>(*reinterpret_cast<gulong*>(data));
  g_free(data);
  return state;
}

}  // namespace nb
