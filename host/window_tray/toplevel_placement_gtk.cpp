// The bar as a toplevel window that the window manager places (X11, XWayland,
// plain Wayland). Positions come from its configure events; the window
// manager moves, stacks, activates and minimises it. Where no tray host could
// bring a hidden bar back, a hide minimises it instead, so the desktop's task
// list still offers it.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>

#include "host/window_tray/first_click.h"
#include "host/window_tray/remap_after_withdraw_x11.h"
#include "host/window_tray/tray_host_probe.h"
#include "host/window_tray/window_placement_gtk.h"

namespace nb {
namespace {

class ToplevelPlacement final : public WindowPlacement {
 public:
  explicit ToplevelPlacement(const PlacementSetup& setup)
      : window_(setup.window), view_(setup.content), owner_(setup.owner) {
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_))))
      remap_ = std::make_unique<RemapAfterWithdraw>(window_, [this] { map_again(); });
    g_signal_connect(window_, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer self) {
                       static_cast<ToplevelPlacement*>(self)->on_configure(*e);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) {
                       static_cast<ToplevelPlacement*>(self)->on_state(*e);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       auto* me = static_cast<ToplevelPlacement*>(self);
                       me->first_click_.activated(me->server_time());
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       static_cast<ToplevelPlacement*>(self)->first_click_.deactivated();
                       return FALSE;
                     }),
                     this);
    // Ahead of the web view's own handlers, which would pass the press to
    // the page.
    g_signal_connect(view_, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       return static_cast<ToplevelPlacement*>(self)->on_button_press(*e);
                     }),
                     this);
    g_signal_connect(view_, "button-release-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       return static_cast<ToplevelPlacement*>(self)->first_click_.swallow_release(e->button);
                     }),
                     this);
  }

  ~ToplevelPlacement() override {
    remap_.reset();
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
  }

  void show() override {
    if (minimised_for_hide_) {
      // Withdrawn and mapped afresh rather than deiconified (see
      // remap_after_withdraw_x11.h).
      minimised_for_hide_ = false;
      gtk_widget_hide(GTK_WIDGET(window_));
      if (remap_) return remap_->start();
    }
    if (remap_pending() || gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    owner_.mapping();
    gtk_widget_show(GTK_WIDGET(window_));
  }

  void hide() override {
    if (remap_) remap_->finish();
    if (!is_shown()) return;
    owner_.unmapping();
    if (can_minimise() && !tray_host_present(gtk_widget_get_display(GTK_WIDGET(window_)))) {
      // Nothing would show a tray icon to bring the bar back: leave it in the
      // task list instead.
      minimised_for_hide_ = true;
      gtk_window_iconify(window_);
      return;
    }
    gtk_widget_hide(GTK_WIDGET(window_));
  }

  bool is_shown() const override {
    return (gtk_widget_get_visible(GTK_WIDGET(window_)) || remap_pending()) && !minimised_for_hide_;
  }

  void activate() override {
    // Calls from the tray or the bridge carry no input event; X window managers
    // refuse activation with an unknown time, so ask the server for its clock.
    if (auto time = server_time()) gtk_window_present_with_time(window_, *time);
    else gtk_window_present(window_);
  }

  std::optional<Point> position() const override {
    if (!gtk_widget_get_realized(GTK_WIDGET(window_))) return std::nullopt;
    return frame_origin();
  }

  void move_to(Point position) override {
    double scale = scale_factor();
    gtk_window_move(window_, static_cast<int>(position.x / scale), static_cast<int>(position.y / scale));
  }

  void resize(int width, int height) override { gtk_window_resize(window_, width, height); }
  void set_on_top(bool on_top) override { gtk_window_set_keep_above(window_, on_top); }
  // The window manager hands out the keyboard.
  void set_keyboard_wanted(bool) override {}

  void start_drag() override {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk_window) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
  }

  void toggle_maximize() override {
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
  }

 private:
  double scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

  // The frame's origin, as window managers place it, not the client's.
  Point frame_origin() const {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    double scale = scale_factor();
    return {static_cast<int>(x * scale), static_cast<int>(y * scale)};
  }

  bool remap_pending() const { return remap_ && remap_->pending(); }

  void map_again() {
    owner_.mapping();
    // GTK would otherwise map it minimised again, as it was when withdrawn.
    gtk_window_deiconify(window_);
    gtk_widget_show(GTK_WIDGET(window_));
  }

  // Minimising needs someone to minimise to: on X11 a window manager with a
  // hidden state (without one, an iconify request does nothing at all).
  bool can_minimise() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (!GDK_IS_X11_DISPLAY(display)) return true;
    return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                               gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
  }

  // The X server's clock now; other displays do not tell it.
  std::optional<uint32_t> server_time() const {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
    return std::nullopt;
  }

  gboolean on_button_press(const GdkEventButton& e) {
    bool repeat = e.type == GDK_2BUTTON_PRESS || e.type == GDK_3BUTTON_PRESS;
    bool active = gtk_window_is_active(window_);
    if (!first_click_.swallow_press(e.button, e.time, active, repeat)) return FALSE;
    // Where no window manager activates on click, the press does it.
    if (!active) gtk_window_present_with_time(window_, e.time);
    return TRUE;
  }

  void on_configure(const GdkEventConfigure& e) {
    // The same origin position() reports (the frame's); the event's is the
    // client's, used only before the window is realized.
    double scale = scale_factor();
    Point position{static_cast<int>(e.x * scale), static_cast<int>(e.y * scale)};
    if (gtk_widget_get_realized(GTK_WIDGET(window_))) position = frame_origin();
    owner_.reported(position);
  }

  void on_state(const GdkEventWindowState& e) {
    if (!(e.changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return;
    if (e.new_window_state & GDK_WINDOW_STATE_ICONIFIED) {
      owner_.minimised();
    } else {
      // Back from minimised: by our show, the desktop's task list or the player.
      minimised_for_hide_ = false;
      owner_.restored();
    }
  }

  GtkWindow* window_;
  GtkWidget* view_;
  Owner& owner_;
  FirstClickFilter first_click_;
  std::unique_ptr<RemapAfterWithdraw> remap_;  // on X11 only
  bool minimised_for_hide_ = false;
};

}  // namespace

std::unique_ptr<WindowPlacement> make_toplevel_placement(const PlacementSetup& setup) {
  return std::make_unique<ToplevelPlacement>(setup);
}

}  // namespace nb
