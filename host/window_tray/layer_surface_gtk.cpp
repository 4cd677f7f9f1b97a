#include "host/window_tray/layer_surface_gtk.h"

#include <gtk-layer-shell.h>

#include "host/window_tray/layer_keyboard.h"

#include <algorithm>
#include <cmath>

namespace nb {
namespace {

Point physical(GdkMonitor* monitor, int x, int y) {
  int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {x * scale, y * scale};
}

}  // namespace

LayerSurface::LayerSurface(const PlacementSetup& setup)
    : window_(setup.window), content_(setup.content), owner_(setup.owner) {
  gtk_layer_init_for_window(window_);
  gtk_layer_set_namespace(window_, setup.app_id.c_str());
  gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  set_on_top(setup.on_top);
  set_keyboard_wanted(false);
  // gtk-layer-shell 0.8 never has a web view painted unless something in the
  // window asks for a size (its issue 114): ask for the window's own minimum.
  int width = 0, height = 0;
  gtk_window_get_default_size(window_, &width, &height);
  gtk_widget_set_size_request(content_, std::max(width, 1), std::max(height, 1));
  // The page asks for a drag only once the pointer has moved after the press;
  // the press tells how far.
  press_handler_ = g_signal_connect(
      content_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) {
        auto* self = static_cast<LayerSurface*>(data);
        if (e->button == 1) {
          self->press_x_ = e->x;
          self->press_y_ = e->y;
        }
        return FALSE;
      }),
      this);
}

LayerSurface::~LayerSurface() {
  end_drag();
  g_signal_handler_disconnect(content_, press_handler_);
}

void LayerSurface::show() {
  if (is_shown()) return;
  owner_.mapping();
  gtk_widget_show(GTK_WIDGET(window_));
}

void LayerSurface::hide() {
  if (!is_shown()) return;
  owner_.unmapping();
  gtk_widget_hide(GTK_WIDGET(window_));
}

bool LayerSurface::is_shown() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

void LayerSurface::activate() { gtk_window_present(window_); }

void LayerSurface::resize(int width, int height) {
  // The compositor's configure repeats the size the surface last asked for,
  // and GTK takes that as the window's size; the request is what moves it.
  gtk_widget_set_size_request(content_, width, height);
  gtk_window_resize(window_, width, height);
}

void LayerSurface::set_on_top(bool on_top) {
  gtk_layer_set_layer(window_, on_top ? GTK_LAYER_SHELL_LAYER_TOP : GTK_LAYER_SHELL_LAYER_BOTTOM);
}

void LayerSurface::set_keyboard_wanted(bool wanted) {
  switch (layer_keyboard_for(wanted, gtk_layer_get_protocol_version())) {
    case LayerKeyboard::None:
      return gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    case LayerKeyboard::Exclusive:
      return gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
    case LayerKeyboard::OnDemand:
      return gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  }
}

GdkMonitor* LayerSurface::current_monitor() const {
  if (GdkMonitor* chosen = gtk_layer_get_monitor(window_)) return chosen;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_)))
    if (GdkMonitor* shown_on = gdk_display_get_monitor_at_window(display, gdk_window))
      return shown_on;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

std::optional<Point> LayerSurface::position() const { return margins_origin(); }

Point LayerSurface::margins_origin() const {
  GdkMonitor* monitor = current_monitor();
  GdkRectangle area{};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return physical(monitor, area.x + gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT),
                  area.y + gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_TOP));
}

void LayerSurface::move_to(Point position) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* target = nullptr;
  GdkRectangle target_area{};
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    Point origin = physical(monitor, area.x, area.y);
    Point end = physical(monitor, area.x + area.width, area.y + area.height);
    bool inside = position.x >= origin.x && position.x < end.x && position.y >= origin.y &&
                  position.y < end.y;
    if (inside || !target) {
      target = monitor;
      target_area = area;
    }
    if (inside) break;
  }
  if (!target) return;
  // A new output remaps the surface; keep the one it is on when that is the target.
  if (current_monitor() != target) gtk_layer_set_monitor(window_, target);
  int scale = gdk_monitor_get_scale_factor(target);
  set_margins(position.x / scale - target_area.x, position.y / scale - target_area.y);
  owner_.reported(margins_origin());
}

void LayerSurface::set_margins(int left, int top) {
  gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT, std::max(0, left));
  gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_TOP, std::max(0, top));
}

void LayerSurface::start_drag() {
  if (dragging_) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* surface = gtk_widget_get_window(content_);
  if (!surface || !pointer) return;
  if (!motion_) motion_ = std::make_unique<PointerMotion>(display);
  relative_ = motion_->start(pointer);
  dragging_ = true;
  // The pointer has moved since the press (the page asks for a drag only
  // then); where it is now is the first place to go.
  pointer_x_ = press_x_;
  pointer_y_ = press_y_;
  gdk_window_get_device_position_double(surface, pointer, &pointer_x_, &pointer_y_, nullptr);
  pointer_new_ = true;
  start_left_ = gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT) +
                static_cast<int>(std::lround(pointer_x_ - press_x_));
  start_top_ = gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_TOP) +
               static_cast<int>(std::lround(pointer_y_ - press_y_));
  // Ahead of the web view's own handlers: while the bar moves the page sees
  // no motion, and it still sees the release.
  motion_handler_ = g_signal_connect(
      content_, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer data) {
        auto* self = static_cast<LayerSurface*>(data);
        if ((e->state & GDK_BUTTON1_MASK) == 0) {
          self->end_drag();
        } else {
          self->pointer_x_ = e->x;
          self->pointer_y_ = e->y;
          self->pointer_new_ = true;
        }
        return TRUE;
      }),
      this);
  release_handler_ = g_signal_connect(
      content_, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
        if (e->button == 1) static_cast<LayerSurface*>(self)->end_drag();
        return FALSE;
      }),
      this);
  // The margins follow the pointer once per frame.
  tick_id_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(window_),
      +[](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
        static_cast<LayerSurface*>(self)->on_tick();
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
}

void LayerSurface::on_tick() {
  const int left_now = gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT);
  const int top_now = gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_TOP);
  int left = left_now, top = top_now;
  if (relative_ && motion_->moved()) {
    // Relative motion, where the compositor sends it, is exact whatever the
    // compositor makes of surface positions while a button is held (wlroots
    // keeps them relative to where the surface was at the press).
    left = start_left_ + static_cast<int>(std::lround(motion_->dx()));
    top = start_top_ + static_cast<int>(std::lround(motion_->dy()));
  } else if (pointer_new_) {
    // Absolute pointers (tablets, touch screens, virtual machines, remote
    // desktops) may bring no relative motion: the position on the surface
    // plus the margins it was reported against. A frame starts only after
    // the compositor has shown the previous one, and the margins set here are
    // sent with this frame, so positions that arrive after this point are
    // relative to them.
    left = left_now + static_cast<int>(std::lround(pointer_x_ - press_x_));
    top = top_now + static_cast<int>(std::lround(pointer_y_ - press_y_));
  }
  pointer_new_ = false;
  if (left != left_now || top != top_now) set_margins(left, top);
}
void LayerSurface::end_drag() {
  if (!dragging_) return;
  dragging_ = false;
  on_tick();  // the moves since the last frame
  motion_->stop();
  if (tick_id_) gtk_widget_remove_tick_callback(GTK_WIDGET(window_), tick_id_);
  if (motion_handler_) g_signal_handler_disconnect(content_, motion_handler_);
  if (release_handler_) g_signal_handler_disconnect(content_, release_handler_);
  tick_id_ = 0;
  motion_handler_ = release_handler_ = 0;
  owner_.reported(margins_origin());
}

std::unique_ptr<WindowPlacement> make_layer_placement(const PlacementSetup& setup) {
  return std::make_unique<LayerSurface>(setup);
}

}  // namespace nb
