// GTK 3 implementation of the main window. Sizes given to GTK are logical
// pixels; positions reported to services are physical pixels. How the window
// reaches its place is its placement's (window_placement.h): a layer surface
// on a Wayland compositor with layer-shell, a toplevel that the window
// manager places elsewhere.
//
// Hiding keeps the bar's place, and every show puts it back there
// (kept_place.cpp); a position the program sets is reached the same way.
#include "host/window_tray/main_window_gtk.h"

#include "host/base/icon_png.h"
#include "host/window_tray/kept_place.h"
#include "host/window_tray/window_fit.h"
#include "host/window_tray/window_placement_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace nb {
namespace {

// How long a placement by the program waits out the window manager's own.
constexpr guint kSettleMs = 1500;

class MainWindowGtk final : public Window, private WindowPlacement::Owner {
 public:
  MainWindowGtk(App& app, const MainWindowSpec& spec, WebKitWebView* view)
      : app_(app), label_(spec.label), view_(GTK_WIDGET(view)) {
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
    placement_ = make_window_placement({window_, view_, app.settings().identifier, spec.always_on_top, *this});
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
    gtk_container_add(GTK_CONTAINER(window_), view_);
    // Screen readers name the window and the view they pass through on the
    // way into the page after the program.
    atk_object_set_name(gtk_widget_get_accessible(view_), spec.title.c_str());
    // The player's keys (the engine passes an unhandled one through again,
    // with the same time).
    g_signal_connect(view_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                       if (!e->send_event) static_cast<MainWindowGtk*>(self)->last_key_time_ = e->time;
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "focus", G_CALLBACK(+[](GtkWidget*, GtkDirectionType direction, gpointer self) {
                       return static_cast<MainWindowGtk*>(self)->keep_focus_in_page(direction);
                     }),
                     this);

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
                       static_cast<MainWindowGtk*>(self)->emit(WindowEvent::Kind::Focused);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       static_cast<MainWindowGtk*>(self)->emit(WindowEvent::Kind::Unfocused);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       static_cast<MainWindowGtk*>(self)->update_urgency();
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
    g_clear_handle_id(&reenter_idle_, g_source_remove);
    placement_.reset();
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

  void show() override { placement_->show(); }
  void hide() override { placement_->hide(); }
  void focus() override { placement_->activate(); }
  void unminimize() override { gtk_window_deiconify(window_); }
  bool is_visible() const override { return placement_->is_shown(); }
  bool is_minimized() const override {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED);
  }
  bool is_maximized() const override { return gtk_window_is_maximized(window_); }
  void set_always_on_top(bool on) override { placement_->set_on_top(on); }
  void set_keyboard_wanted(bool wanted) override { placement_->set_keyboard_wanted(wanted); }
  void set_demands_attention(bool wanted) override {
    attention_wanted_ = wanted;
    update_urgency();
  }

  // The page's sizes are page pixels, which WebKit zooms by the text scale
  // (window_fit.h).
  void set_logical_size(double width, double height) override {
    page_size_ = PageSize{width, height};
    Size size = fit_window_size(width, height, page_zoom(), fit_limits_, work_area_height());
    set_size_limits(size.width);
    placement_->resize(size.width, size.height);
  }

  void start_drag() override { placement_->start_drag(); }
  void toggle_maximize() override { placement_->toggle_maximize(); }

  std::optional<Point> outer_position() const override {
    // Hidden or minimised, the bar is where it will come back.
    if (kept_.is_hidden()) return kept_.while_hidden();
    return placement_->position();
  }

  // A hidden bar comes back there; a shown one goes there now.
  void set_outer_position(Point position) override {
    kept_.placed(position);
    if (!kept_.is_hidden()) settle_at(position);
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
  // What the placement reports.
  void reported(Point position) override {
    bool placing = kept_.placing();
    auto verdict = kept_.reported(position);
    if (verdict.move_back) placement_->move_to(*verdict.move_back);
    if (placing && !kept_.placing()) {
      // Arrived where the program put it: where it stands, though no move.
      position_ = position;
      position_known_ = true;
    }
    if (!verdict.players_move) return;
    if (position_known_ && position.x == position_.x && position.y == position_.y) return;
    position_ = position;
    position_known_ = true;
    app_.dispatch_window_event(*this, WindowEvent{WindowEvent::Kind::Moved, position, {}});
  }
  void mapping() override { put_back(); }
  void unmapping() override { kept_.hidden(outer_position()); }
  void minimised() override { kept_.hidden(position_known_ ? std::optional<Point>(position_) : std::nullopt); }
  void restored() override { put_back(); }

  // Urgent while attention is wanted and the player is elsewhere; focusing
  // the bar clears it.
  void update_urgency() {
    gtk_window_set_urgency_hint(window_, attention_wanted_ && !gtk_window_is_active(window_));
  }

  // Tab past the page's last control (Shift+Tab past its first) hands the
  // keyboard to the window: the web view would keep it with nothing in the
  // page focused, a stop a screen reader reads as an unnamed, greyed
  // object. The bar has nothing else to focus, so the page takes it back at
  // its other end: with no element focused, another Tab starts there.
  gboolean keep_focus_in_page(GtkDirectionType direction) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
    if (!gtk_widget_has_focus(view_)) return FALSE;  // coming in: GTK's own way
    // The engine hands over twice: from the page, and then with the key
    // itself passed through as unhandled. The first one counts.
    GdkEvent* current = gtk_get_current_event();
    bool passed_through = current && current->type == GDK_KEY_PRESS;
    if (current) gdk_event_free(current);
    if (passed_through) return TRUE;
    // Handed over again after our own Tab, with no key of the player's
    // since: the page has nothing to focus, so the view keeps the keyboard
    // rather than Tab going round for ever.
    if (reentered_for_ == last_key_time_) return TRUE;
    reentered_for_ = last_key_time_;
    // After the engine has finished handing the keyboard out.
    reenter_backward_ = direction == GTK_DIR_TAB_BACKWARD;
    if (!reenter_idle_)
      reenter_idle_ = g_idle_add(
          +[](gpointer self) -> gboolean {
            auto* me = static_cast<MainWindowGtk*>(self);
            me->reenter_idle_ = 0;
            me->send_tab(me->reenter_backward_);
            return G_SOURCE_REMOVE;
          },
          this);
    return TRUE;
  }

  void send_tab(bool backward) {
    GdkWindow* target = gtk_widget_get_window(view_);
    if (!target || !gtk_widget_has_focus(view_)) return;
    GdkDisplay* display = gdk_window_get_display(target);
    GdkEvent* tab = gdk_event_new(GDK_KEY_PRESS);
    tab->key.window = GDK_WINDOW(g_object_ref(target));
    tab->key.send_event = TRUE;
    tab->key.time = gtk_get_current_event_time();
    tab->key.keyval = backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab;
    tab->key.state = backward ? GDK_SHIFT_MASK : 0;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Tab, &keys, &n) && n > 0)
      tab->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) gdk_event_set_device(tab, gdk_seat_get_keyboard(seat));
    gtk_widget_event(view_, tab);
    tab->type = GDK_KEY_RELEASE;
    gtk_widget_event(view_, tab);
    gdk_event_free(tab);
  }

  void put_back() {
    if (auto place = kept_.showing()) settle_at(*place);
  }

  // The one place that waits out the window manager's placement: window
  // managers place a mapped window anew, so after the bar is put somewhere
  // other positions reported are taken for that placement (and undone,
  // kept_place.h) until it stands there or a short while has passed.
  void settle_at(Point place) {
    placement_->move_to(place);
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

  void emit(WindowEvent::Kind kind) {
    WindowEvent event{kind, {}, {}};
    app_.dispatch_window_event(*this, event);
  }

  void on_configure(const GdkEventConfigure& e) {
    double scale = scale_factor();
    Size size{static_cast<int>(e.width * scale), static_cast<int>(e.height * scale)};
    if (!have_geometry_ || size.width != size_.width || size.height != size_.height) {
      size_ = size;
      app_.dispatch_window_event(*this, WindowEvent{WindowEvent::Kind::Resized, {}, size});
    }
    have_geometry_ = true;
  }

  App& app_;
  std::string label_;
  GtkWidget* view_;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<WindowPlacement> placement_;
  FitLimits fit_limits_;
  struct PageSize {
    double width, height;
  };
  std::optional<PageSize> page_size_;  // the page's last request
  bool have_geometry_ = false;
  Size size_;
  Point position_;  // where the bar last stood by a move or a placement of ours
  bool position_known_ = false;
  KeptPlace kept_;
  guint settle_timer_ = 0;
  bool attention_wanted_ = false;
  guint reenter_idle_ = 0;
  bool reenter_backward_ = false;
  std::optional<guint32> last_key_time_;  // the player's last key press in the view
  std::optional<std::optional<guint32>> reentered_for_;  // the key whose hand-off we answered
};

}  // namespace

std::unique_ptr<Window> create_main_window_gtk(App& app, const MainWindowSpec& spec,
                                               WebKitWebView* view) {
  return std::make_unique<MainWindowGtk>(app, spec, view);
}

}  // namespace nb
