// The bar as a layer-shell surface (gtk-layer-shell), for Wayland compositors
// that offer the protocol: anchored to the top-left corner of an output and
// placed by margins, on the top layer while pinned and the bottom layer
// otherwise, taking the keyboard only while the page has a text field. The
// compositor has no window moves for such surfaces, so a drag is done here:
// the margins follow the pointer.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "host/shell/window.h"

namespace nb {

class LayerSurface {
 public:
  // Makes `window` (not yet realized) a layer surface. `moved` is told every
  // new position this side sets, in physical pixels.
  LayerSurface(GtkWindow* window, GtkWidget* content, const std::string& name_space,
               bool on_top, std::function<void(Point)> moved);
  ~LayerSurface();
  LayerSurface(const LayerSurface&) = delete;
  LayerSurface& operator=(const LayerSurface&) = delete;

  void set_on_top(bool on_top);
  void set_keyboard_wanted(bool wanted);

  // The surface's top-left corner on the virtual desktop, physical pixels:
  // its output's origin plus its margins.
  Point position() const;
  // Moves to the output holding `position` (the first output when none does).
  void move_to(Point position);

  // Follows the pointer from where it is now until the button is released.
  void start_drag();

 private:
  GdkMonitor* current_monitor() const;
  void set_margins(int left, int top);
  bool pointer_position(double& x, double& y) const;
  void on_motion(const GdkEventMotion& event);
  void on_tick();
  void end_drag();

  GtkWindow* window_;
  GtkWidget* content_;
  std::function<void(Point)> moved_;
  bool dragging_ = false;
  double anchor_x_ = 0, anchor_y_ = 0;  // where the pointer holds the bar, surface pixels
  std::optional<std::pair<double, double>> latest_;  // the last pointer position seen
  guint tick_id_ = 0;
  gulong motion_handler_ = 0, release_handler_ = 0;
};

}  // namespace nb
