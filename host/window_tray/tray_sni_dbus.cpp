// org.kde.StatusNotifierItem over GDBus. The watcher may come and go at any
// time (a panel restart, a session without one): the item stays exported and
// registers again each time a watcher appears.
#include "host/window_tray/tray_sni_dbus.h"

#include <unistd.h>

#include <stdexcept>

#include "tray_sni_generated.h"

namespace nb {
namespace {

// Exports one tray item on the bus and keeps it registered with the watcher. The constructor fills
// the generated skeleton, connects its method signals, exports it, then starts two independent
// requests: owning a bus name and watching for the watcher. Their answers can come in either
// order, so each sets a flag and calls register_with_watcher(), which sends nothing until both are
// in. The outcome reaches the owner through set_registered(), and host clicks pass from the
// skeleton's signals to the owner's callbacks.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// The result is a floating variant that the skeleton setter takes over, so callers must not unref
// it.
GVariant* pixmaps_value(const std::vector<TrayPixmap>& pixmaps) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const TrayPixmap& p : pixmaps) {
    // The bytes are copied into the variant, so the pixmaps need not outlive this call. The "@ay"
    // below then hands over this ready-made array instead of building one.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

// The element type has to be spelled out, as an empty array has no child to infer it from.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* tooltip_value(const std::string& text) {
  // The whole text is the tooltip's title; hosts draw the (empty) description
  // below it, so a multi-line text shows exactly as given.
  return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), text.c_str(), "");
}

}  // namespace

TraySni::TraySni(GDBusConnection* bus, const Properties& properties, Callbacks callbacks)
    : bus_(bus),
      callbacks_(std::move(callbacks)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      cancellable_(g_cancellable_new()),
      skeleton_(nb_sni_status_notifier_item_skeleton_new()) {
  NbSniStatusNotifierItem* item = skeleton_.get();
  nb_sni_status_notifier_item_set_category(item, "ApplicationStatus");
  nb_sni_status_notifier_item_set_id(item, properties.id.c_str());
  nb_sni_status_notifier_item_set_title(item, properties.title.c_str());
  nb_sni_status_notifier_item_set_status(item, "Active");
  nb_sni_status_notifier_item_set_window_id(item, 0);
  nb_sni_status_notifier_item_set_icon_theme_path(item, "");
  nb_sni_status_notifier_item_set_icon_name(item, properties.icon_name.c_str());
  nb_sni_status_notifier_item_set_icon_pixmap(item, pixmaps_value(properties.pixmaps));
  nb_sni_status_notifier_item_set_overlay_icon_name(item, "");
  nb_sni_status_notifier_item_set_overlay_icon_pixmap(item, no_pixmaps());
  nb_sni_status_notifier_item_set_attention_icon_name(item, "");
  nb_sni_status_notifier_item_set_attention_icon_pixmap(item, pixmaps_value(properties.attention_pixmaps));
  nb_sni_status_notifier_item_set_attention_movie_name(item, "");
  nb_sni_status_notifier_item_set_tool_tip(item, tooltip_value(properties.tooltip));
  nb_sni_status_notifier_item_set_item_is_menu(item, FALSE);
  nb_sni_status_notifier_item_set_menu(item, properties.menu_path.c_str());

  // GDBus has already checked each call's signature against the interface.
  g_signal_connect(item, "handle-activate", G_CALLBACK(&TraySni::on_activate), this);
  g_signal_connect(item, "handle-context-menu", G_CALLBACK(&TraySni::on_context_menu), this);
  g_signal_connect(item, "handle-secondary-activate", G_CALLBACK(&TraySni::on_secondary_activate), this);
  g_signal_connect(item, "handle-scroll", G_CALLBACK(&TraySni::on_scroll), this);

  GError* error = nullptr;
  // Properties and handlers are in place before the export, so the first call from the bus meets a
  // complete item.
  if (!g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(item), bus_, kItemPath, &error)) {
    std::string message = std::string("cannot export the tray icon: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    // The destructor does not run after this throw; nothing is lost, since neither the name nor
    // the watch exists yet and the members release themselves.
    throw std::runtime_error(message);
  }

  // Register only once the name is ours: watchers check that the name they
  // are given is on the bus.
  own_id_ = g_bus_own_name_on_connection(
      bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      +[](GDBusConnection*, const char*, gpointer user) {
        auto* self = static_cast<TraySni*>(user);
        self->name_settled_ = true;
        self->register_with_watcher();
      },
      +[](GDBusConnection*, const char*, gpointer user) {
        // Taken by someone else (or never granted): register by our unique name.
        auto* self = static_cast<TraySni*>(user);
        // Without a unique name the empty string stops register_with_watcher() from sending.
        const char* unique = g_dbus_connection_get_unique_name(self->bus_);
        self->bus_name_ = unique ? unique : "";
        self->name_settled_ = true;
        self->register_with_watcher();
      },
      this, nullptr);

  // The watch also reports the state found at the start, so a session without a watcher leads to
  // set_registered(false) instead of silence.
  watch_id_ = g_bus_watch_name_on_connection(
      bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char*, gpointer user) {
        auto* self = static_cast<TraySni*>(user);
        self->watcher_present_ = true;
        self->register_with_watcher();
      },
      +[](GDBusConnection*, const char*, gpointer user) {
        auto* self = static_cast<TraySni*>(user);
        self->watcher_present_ = false;
        self->set_registered(false);
      },
      this, nullptr);
}

TraySni::~TraySni() {
  // A pending registration call carries `this`; cancelling makes its callback return before it
  // uses the pointer.
  g_cancellable_cancel(cancellable_.get());
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (own_id_) g_bus_unown_name(own_id_);
  // The skeleton is reference-counted and may outlive this object, so the handlers that carry
  // `this` come off.
  g_signal_handlers_disconnect_by_data(skeleton_.get(), this);
  g_dbus_interface_skeleton_unexport(G_DBUS_INTERFACE_SKELETON(skeleton_.get()));
}

void TraySni::register_with_watcher() {
  // If the watcher appears first, name_settled_ is still false and this returns; the name's answer
  // then calls again and passes. Later watcher appearances pass directly.
  if (!name_settled_ || !watcher_present_ || bus_name_.empty()) return;
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) g_variant_unref(reply);
        // This test must come before any use of `user`, which may already be destroyed after a
        // cancel.
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);  // the item is gone; do not touch it
          return;
        }
        // The watcher may vanish while the call is pending, so its presence is checked again: a
        // late success must not count as registered.
        auto* self = static_cast<TraySni*>(user);
        // A refusal leaves the item exported; the fallback icon stands in.
        self->set_registered(error == nullptr && self->watcher_present_);
        g_clear_error(&error);
      },
      this);
}

void TraySni::set_registered(bool registered) {
  // An empty optional equals neither true nor false, so the first answer gets through even when it
  // is false; a second false in a row stops here.
  if (registered_ == registered) return;
  registered_ = registered;
  if (callbacks_.on_registered) callbacks_.on_registered(registered);
}

void TraySni::set_tooltip(const std::string& text) {
  nb_sni_status_notifier_item_set_tool_tip(skeleton_.get(), tooltip_value(text));
  // Hosts follow this signal; the setter alone could leave one showing the old text.
  nb_sni_status_notifier_item_emit_new_tool_tip(skeleton_.get());
}

void TraySni::set_needs_attention(bool needed) {
  const char* status = needed ? "NeedsAttention" : "Active";
  // The skeleton's own status is the only record of the state, and comparing with it keeps
  // repeated calls from emitting again.
  if (g_strcmp0(nb_sni_status_notifier_item_get_status(skeleton_.get()), status) == 0) return;
  nb_sni_status_notifier_item_set_status(skeleton_.get(), status);
  nb_sni_status_notifier_item_emit_new_status(skeleton_.get(), status);
}

gboolean TraySni::on_activate(NbSniStatusNotifierItem* item, GDBusMethodInvocation* invocation, gint, gint,
                              gpointer user) {
  auto* self = static_cast<TraySni*>(user);
  // Replying first keeps the host from waiting on whatever the callback does. The reply uses up
  // the invocation, so it must be sent once only.
  nb_sni_status_notifier_item_complete_activate(item, invocation);
  if (self->callbacks_.on_activate) self->callbacks_.on_activate();
  // TRUE marks the call as handled; with FALSE, GDBus would answer it a second time with an error.
  return TRUE;
}

gboolean TraySni::on_context_menu(NbSniStatusNotifierItem* item, GDBusMethodInvocation* invocation, gint x, gint y,
                                  gpointer user) {
  auto* self = static_cast<TraySni*>(user);
  nb_sni_status_notifier_item_complete_context_menu(item, invocation);
  if (self->callbacks_.on_context_menu) self->callbacks_.on_context_menu(x, y);
  return TRUE;
}

gboolean TraySni::on_secondary_activate(NbSniStatusNotifierItem* item, GDBusMethodInvocation* invocation, gint, gint,
                                        gpointer) {
  nb_sni_status_notifier_item_complete_secondary_activate(item, invocation);  // a middle click does nothing
  return TRUE;
}

gboolean TraySni::on_scroll(NbSniStatusNotifierItem* item, GDBusMethodInvocation* invocation, gint,
                            const gchar* orientation, gpointer) {
  // Case is ignored: "Vertical" passes, while "diagonal" gets the error reply.
  if (g_ascii_strcasecmp(orientation, "vertical") != 0 && g_ascii_strcasecmp(orientation, "horizontal") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "unknown scroll orientation \"%s\"", orientation);
    // Still TRUE, because the error was the reply.
    return TRUE;
  }
  nb_sni_status_notifier_item_complete_scroll(item, invocation);  // scrolling does nothing
  return TRUE;
}

}  // namespace nb
