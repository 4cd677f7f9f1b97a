// The bar as a layer-shell surface (gtk-layer-shell), for Wayland compositors
// that offer the protocol: anchored to the top-left corner of an output and
// placed by margins, on the top layer while pinned and the bottom layer
// otherwise, taking the keyboard only while the page has a text field. The
// compositor has no window moves for such surfaces, so a drag is done here:
// the margins follow the pointer, by its relative motion where the compositor
// delivers it and by its positions on the surface where it does not. Being
// a panel, it never becomes the active window, so every press goes to the
// page.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "host/window_tray/pointer_motion_wayland.h"
#include "host/window_tray/window_placement_gtk.h"

namespace nb {

class LayerSurface final : public WindowPlacement {
 public:
  // Makes the window (not yet realized) a layer surface showing the content.
  // The owner is told each new position it takes (after a move, at the end
  // of a drag), in physical pixels; it is never minimised.
  explicit LayerSurface(const PlacementSetup& setup);
  ~LayerSurface() override;
  LayerSurface(const LayerSurface&) = delete;
  LayerSurface& operator=(const LayerSurface&) = delete;

  void show() override;
  void hide() override;
  bool is_shown() const override;
  void activate() override;

  // The surface's top-left corner on the virtual desktop: its output's origin
  // plus its margins.
  std::optional<Point> position() const override;
  // Moves to the output holding `position` (the first output when none does).
  void move_to(Point position) override;

  // The size the page asks for.
  void resize(int width, int height) override;
  void set_on_top(bool on_top) override;
  void set_keyboard_wanted(bool wanted) override;

  // Follows the pointer from where it is now until the button is released.
  void start_drag() override;
  // A layer surface has no maximized state.
  void toggle_maximize() override {}

 private:
  Point margins_origin() const;
  GdkMonitor* current_monitor() const;
  void set_margins(int left, int top);
  void on_tick();
  void end_drag();

  GtkWindow* window_;
  GtkWidget* content_;
  Owner& owner_;
  std::unique_ptr<PointerMotion> motion_;  // made at the first drag
  bool dragging_ = false;
  bool relative_ = false;               // relative motion is being counted
  int start_left_ = 0, start_top_ = 0;  // where the moves since the drag began count from
  double press_x_ = 0, press_y_ = 0;    // the last left press, surface pixels
  double pointer_x_ = 0, pointer_y_ = 0;  // the latest position on the surface
  bool pointer_new_ = false;              // it came since the margins last changed
  gulong press_handler_ = 0;
  guint tick_id_ = 0;
  gulong motion_handler_ = 0, release_handler_ = 0;
};

}  // namespace nb
