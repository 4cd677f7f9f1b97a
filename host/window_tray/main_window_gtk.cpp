// GTK 3 implementation of the main window. Sizes given to GTK are logical
// pixels; positions reported to services are physical pixels. On a Wayland
// compositor with layer-shell the window is a layer surface, which places,
// stacks and drags itself (layer_surface_gtk.cpp); elsewhere the window
// manager does.
//
// Hiding keeps the bar's place, and every show puts it back there
// (kept_place.cpp). Where no tray host could bring it back, a hide minimises
// the bar instead, so the desktop's task list still offers it.
#include "host/window_tray/main_window_gtk.h"

#include "host/base/icon_png.h"
#include "host/window_tray/first_click.h"
#include "host/window_tray/kept_place.h"
#include "host/window_tray/tray_host_probe.h"
#include "host/window_tray/window_fit.h"

#include <gtk/gtk.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell.h>
#include <webkit2/webkit2.h>


#include "host/window_tray/layer_surface_gtk.h"

namespace nb {
namespace {

// How long a show watches for the window manager's placement.
constexpr guint kSettleMs = 1500;
// How long a show waits for an X window manager to confirm a withdraw before
// mapping the window anyway.
constexpr guint kWithdrawWaitMs = 1000;

class MainWindowGtk final : public Window {
 public:
  MainWindowGtk(App& app, const MainWindowSpec& spec, WebKitWebView* view)
      : app_(app), label_(spec.label) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, spec.title.c_str());
    gtk_window_set_resizable(window_, spec.resizable);
    fit_limits_ = {spec.min_width, spec.max_width, spec.min_height};
    Size start = fit_window_size(spec.width, spec.height, page_zoom(), fit_limits_, std::nullopt);
    gtk_window_set_default_size(window_, start.width, start.height);
    set_size_limits(start.width);
    gtk_window_set_decorated(window_, spec.decorations);
    gtk_window_set_keep_above(window_, spec.always_on_top);
    if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_))) &&
        gtk_layer_is_supported()) {
      layer_ = std::make_unique<LayerSurface>(
          window_, GTK_WIDGET(view), app.settings().identifier, spec.always_on_top,
          [this](Point position) { report_position(position); });
    }
    gtk_window_set_accept_focus(window_, TRUE);
    set_icon();
    // A new text scale zooms the page anew; the window follows.
    g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "notify::resolution",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       auto* me = static_cast<MainWindowGtk*>(self);
                       if (me->page_size_) me->set_logical_size(me->page_size_->width, me->page_size_->height);
                     }),
                     this);

    if (spec.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
        gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
      gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));

    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       static_cast<MainWindowGtk*>(self)->emit(WindowEvent::Kind::CloseRequested);
                       return TRUE;  // the window is never destroyed; the handler hides it
                     }),
                     this);
    g_signal_connect(window_, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer self) {
                       static_cast<MainWindowGtk*>(self)->on_configure(*e);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       auto* me = static_cast<MainWindowGtk*>(self);
                       me->first_click_.activated(me->server_time());
                       me->emit(WindowEvent::Kind::Focused);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       auto* me = static_cast<MainWindowGtk*>(self);
                       me->first_click_.deactivated();
                       me->emit(WindowEvent::Kind::Unfocused);
                       return FALSE;
                     }),
                     this);
    // Ahead of the web view's own handlers, which would pass the press to
    // the page.
    view_ = GTK_WIDGET(view);
    g_signal_connect(view_, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       return static_cast<MainWindowGtk*>(self)->on_button_press(*e);
                     }),
                     this);
    g_signal_connect(view_, "button-release-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                       return static_cast<MainWindowGtk*>(self)->first_click_.swallow_release(e->button);
                     }),
                     this);
    g_signal_connect(window_, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) {
                       static_cast<MainWindowGtk*>(self)->on_state(*e);
                       return FALSE;
                     }),
                     this);
    gtk_widget_add_events(GTK_WIDGET(window_), GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(window_, "property-notify-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventProperty* e, gpointer self) {
                       static_cast<MainWindowGtk*>(self)->on_property(*e);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "notify::scale-factor",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       static_cast<MainWindowGtk*>(self)->emit(WindowEvent::Kind::ScaleChanged);
                     }),
                     this);

    if (spec.visible) {
      gtk_widget_show_all(GTK_WIDGET(window_));
      if (spec.focused) gtk_window_present(window_);
    }
  }

  ~MainWindowGtk() override {
    g_clear_handle_id(&settle_timer_, g_source_remove);
    g_clear_handle_id(&remap_timer_, g_source_remove);
    layer_.reset();
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
    // Ended here rather than left to wind down after this process: a web
    // process still starting would otherwise find the sandbox's bus proxies
    // gone with us and print its complaints on our standard error. It keeps
    // nothing of its own to save; storage and cookies are the network
    // process's.
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view_));
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }

  const std::string& label() const override { return label_; }

  void show() override {
    if (minimised_for_hide_) {
      // Withdrawn and mapped afresh rather than deiconified: GNOME Shell keeps
      // a minimised X11 window mapped and leaves it minimised when the client
      // asks to map or activate it.
      minimised_for_hide_ = false;
      gtk_widget_hide(GTK_WIDGET(window_));
      // An X window manager may take a window mapped again before it has
      // finished withdrawing it for the old one, and then manage neither:
      // the map waits for its word (WM_STATE withdrawn or gone).
      if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_)))) {
        remap_timer_ = g_timeout_add(
            kWithdrawWaitMs,
            +[](gpointer self) -> gboolean {
              auto* me = static_cast<MainWindowGtk*>(self);
              me->remap_timer_ = 0;
              me->map_again();
              return G_SOURCE_REMOVE;
            },
            this);
        return;
      }
    }
    if (remap_timer_ || gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    put_back();
    gtk_widget_show(GTK_WIDGET(window_));
  }

  void hide() override {
    if (remap_timer_) map_again();
    if (!is_visible()) return;
    kept_.hidden(outer_position());
    if (!layer_ && can_minimise() && !tray_host_present(gtk_widget_get_display(GTK_WIDGET(window_)))) {
      // Nothing would show a tray icon to bring the bar back: leave it in the
      // task list instead.
      minimised_for_hide_ = true;
      gtk_window_iconify(window_);
      return;
    }
    gtk_widget_hide(GTK_WIDGET(window_));
  }
  void focus() override {
    // Calls from the tray or the bridge carry no input event; X window managers
    // refuse activation with an unknown time, so ask the server for its clock.
    if (auto time = server_time()) gtk_window_present_with_time(window_, *time);
    else gtk_window_present(window_);
  }
  void unminimize() override { gtk_window_deiconify(window_); }
  // A bar minimised in place of a hide counts as hidden.
  bool is_visible() const override {
    return (gtk_widget_get_visible(GTK_WIDGET(window_)) || remap_timer_) && !minimised_for_hide_;
  }
  bool is_minimized() const override { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_maximized() const override { return gtk_window_is_maximized(window_); }
  void set_always_on_top(bool on) override {
    if (layer_) layer_->set_on_top(on);
    else gtk_window_set_keep_above(window_, on);
  }
  void set_keyboard_wanted(bool wanted) override {
    if (layer_) layer_->set_keyboard_wanted(wanted);
  }

  // The page's sizes are page pixels, which WebKit zooms by the text scale
  // (window_fit.h).
  void set_logical_size(double width, double height) override {
    page_size_ = PageSize{width, height};
    Size size = fit_window_size(width, height, page_zoom(), fit_limits_, work_area_height());
    set_size_limits(size.width);
    if (layer_) layer_->resize(size.width, size.height);
    else gtk_window_resize(window_, size.width, size.height);
  }

  void start_drag() override {
    if (layer_) return layer_->start_drag();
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
    if (layer_) return;  // a layer surface has no maximized state
    if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
  }

  std::optional<Point> outer_position() const override {
    // Hidden or minimised, the bar is where it will come back.
    if (kept_.is_hidden()) return kept_.while_hidden();
    if (layer_) return layer_->position();
    if (!gtk_widget_get_realized(GTK_WIDGET(window_))) return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    double scale = scale_factor();
    return Point{static_cast<int>(x * scale), static_cast<int>(y * scale)};
  }

  void set_outer_position(Point position) override {
    if (layer_) return layer_->move_to(position);
    move_to(position);
  }

  double scale_factor() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

  std::vector<MonitorArea> monitors() const override {
    std::vector<MonitorArea> out;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      int scale = gdk_monitor_get_scale_factor(monitor);
      out.push_back({{area.x * scale, area.y * scale},
                     {area.width * scale, area.height * scale},
                     static_cast<double>(scale)});
    }
    return out;
  }

 private:
  // The X server's clock now; other displays do not tell it.
  std::optional<uint32_t> server_time() const {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
    return std::nullopt;
  }

  gboolean on_button_press(const GdkEventButton& e) {
    // A layer surface is a panel: it never becomes the active window (it takes
    // the keyboard only on demand), so every press goes to the page.
    if (layer_) return FALSE;
    bool repeat = e.type == GDK_2BUTTON_PRESS || e.type == GDK_3BUTTON_PRESS;
    bool active = gtk_window_is_active(window_);
    if (!first_click_.swallow_press(e.button, e.time, active, repeat)) return FALSE;
    // Where no window manager activates on click, the press does it.
    if (!active) gtk_window_present_with_time(window_, e.time);
    return TRUE;
  }

  double page_zoom() const {
    return page_zoom_for_font_dpi(gdk_screen_get_resolution(gtk_widget_get_screen(GTK_WIDGET(window_))));
  }

  // Logical height of the work area of the window's monitor.
  std::optional<int> work_area_height() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return area.height > 0 ? std::optional<int>(area.height) : std::nullopt;
  }

  // Pins the width at the page's (so edges cannot change it) and keeps the
  // height at the page's minimum or more.
  void set_size_limits(int width) {
    GdkGeometry limits{};
    limits.min_width = limits.max_width = width;
    limits.min_height = fit_window_size(fit_limits_.min_width, fit_limits_.min_height, page_zoom(),
                                        fit_limits_, std::nullopt).height;
    limits.max_height = G_MAXSHORT;  // height unlimited
    gtk_window_set_geometry_hints(window_, nullptr, &limits,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }

  // Every size of the icon art up to 128 px, so the desktop picks a sharp one
  // for task bars, switchers and HiDPI screens.
  void set_icon() {
    GList* icons = nullptr;
    for (const IconArt& art : app_.settings().icon_art) {
      if (art.size > 128) continue;
      auto image = decode_png(art.png, art.png_size);
      if (!image) continue;
      GBytes* pixels = g_bytes_new(image->rgba.data(), image->rgba.size());
      icons = g_list_append(icons, gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, image->width,
                                                             image->height, image->width * 4));
      g_bytes_unref(pixels);
    }
    if (icons) gtk_window_set_icon_list(window_, icons);
    g_list_free_full(icons, g_object_unref);
  }

  void move_to(Point position) {
    double scale = scale_factor();
    gtk_window_move(window_, static_cast<int>(position.x / scale),
                    static_cast<int>(position.y / scale));
  }

  // Minimising needs someone to minimise to: on X11 a window manager with a
  // hidden state (without one, an iconify request does nothing at all).
  bool can_minimise() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (!GDK_IS_X11_DISPLAY(display)) return true;
    return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                               gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
  }

  // Before (or right after) the bar maps again: where it was hidden. Window
  // managers place a mapped window anew, so the placement is watched until
  // the bar stands there (report_position) or a short while has passed.
  void put_back() {
    auto place = kept_.showing();
    if (!place) return;
    if (layer_) layer_->move_to(*place);
    else move_to(*place);
    g_clear_handle_id(&settle_timer_, g_source_remove);
    settle_timer_ = g_timeout_add(
        kSettleMs,
        +[](gpointer self) -> gboolean {
          auto* me = static_cast<MainWindowGtk*>(self);
          me->settle_timer_ = 0;
          me->kept_.settle();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void map_again() {
    g_clear_handle_id(&remap_timer_, g_source_remove);
    put_back();
    // GTK would otherwise map it minimised again, as it was when withdrawn.
    gtk_window_deiconify(window_);
    gtk_widget_show(GTK_WIDGET(window_));
  }

  void on_property(const GdkEventProperty& e) {
    if (!remap_timer_ || e.atom != gdk_atom_intern_static_string("WM_STATE")) return;
    if (e.state == GDK_PROPERTY_DELETE || wm_state() == kWithdrawnState) map_again();
  }

  // ICCCM's WM_STATE of the window, or -1 where it has none.
  static constexpr long kWithdrawnState = 0;
  long wm_state() const {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk_window) return -1;
    GdkAtom atom = gdk_atom_intern_static_string("WM_STATE");
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    long state = -1;
    if (gdk_property_get(gdk_window, atom, atom, 0, 1, FALSE, &type, &format, &length, &data) && data &&
        format == 32 && length >= static_cast<gint>(sizeof(gulong)))
      state = static_cast<long>(*reinterpret_cast<gulong*>(data));
    g_free(data);
    return state;
  }

  void on_state(const GdkEventWindowState& e) {
    state_ = e.new_window_state;
    if (!(e.changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return;
    if (e.new_window_state & GDK_WINDOW_STATE_ICONIFIED) {
      kept_.hidden(position_known_ ? std::optional<Point>(position_) : std::nullopt);
    } else {
      // Back from minimised: by our show, the desktop's task list or the player.
      minimised_for_hide_ = false;
      put_back();
    }
  }

  // Every position the window reports: a move of the player's is passed on; a
  // window manager's placement after a show is undone instead.
  void report_position(Point position) {
    auto verdict = kept_.reported(position);
    if (verdict.move_back) {
      if (layer_) layer_->move_to(*verdict.move_back);
      else move_to(*verdict.move_back);
    }
    if (!verdict.players_move) return;
    if (position_known_ && position.x == position_.x && position.y == position_.y) return;
    position_ = position;
    position_known_ = true;
    app_.dispatch_window_event(*this, WindowEvent{WindowEvent::Kind::Moved, position, {}});
  }

  void emit(WindowEvent::Kind kind) {
    WindowEvent event{kind, {}, {}};
    app_.dispatch_window_event(*this, event);
  }

  void on_configure(const GdkEventConfigure& e) {
    double scale = scale_factor();
    Size size{static_cast<int>(e.width * scale), static_cast<int>(e.height * scale)};
    // A layer surface reports its own moves (it makes them); GTK's configure
    // events carry none. The same origin outer_position() reports (the
    // frame's), not the client's; while hidden that is the kept place, so
    // read the window itself.
    if (!layer_) {
      Point position{static_cast<int>(e.x * scale), static_cast<int>(e.y * scale)};
      if (gtk_widget_get_realized(GTK_WIDGET(window_))) {
        int x = 0, y = 0;
        gtk_window_get_position(window_, &x, &y);
        position = {static_cast<int>(x * scale), static_cast<int>(y * scale)};
      }
      report_position(position);
    }
    if (!have_geometry_ || size.width != size_.width || size.height != size_.height) {
      size_ = size;
      app_.dispatch_window_event(*this, WindowEvent{WindowEvent::Kind::Resized, {}, size});
    }
    have_geometry_ = true;
  }

  App& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<LayerSurface> layer_;  // only on a compositor with layer-shell
  FitLimits fit_limits_;
  struct PageSize {
    double width, height;
  };
  std::optional<PageSize> page_size_;  // the page's last request
  GtkWidget* view_ = nullptr;
  FirstClickFilter first_click_;
  GdkWindowState state_ = GdkWindowState(0);
  bool have_geometry_ = false;
  Size size_;
  Point position_;  // the last position reported as a move
  bool position_known_ = false;
  KeptPlace kept_;
  bool minimised_for_hide_ = false;
  guint settle_timer_ = 0;
  guint remap_timer_ = 0;  // a show waiting for the withdraw to be confirmed
};

}  // namespace

std::unique_ptr<Window> create_main_window_gtk(App& app, const MainWindowSpec& spec,
                                               WebKitWebView* view) {
  return std::make_unique<MainWindowGtk>(app, spec, view);
}

}  // namespace nb
