// How the bar's window takes and keeps its place on the screen: the part that
// differs between window systems. A toplevel is placed by the window manager
// (toplevel_placement_gtk.cpp: X11, XWayland, plain Wayland); a layer-shell
// surface places itself by margins (layer_surface_gtk.cpp). The window
// (main_window_gtk.cpp) picks one at start and keeps the rest: the web view,
// sizes, visibility as services see it, the kept place and the icon.
#pragma once

#include <optional>

#include "host/shell/window.h"

namespace nb {

class WindowPlacement {
 public:
  // What a placement tells the window it serves.
  class Owner {
   public:
    // A position the window system reports, physical pixels: a move of the
    // player's, or the window system's own placement after a map.
    virtual void reported(Point position) = 0;
    // Right before a show puts the window on the screen, and right before a
    // hide takes it off (or minimises it).
    virtual void mapping() = 0;
    virtual void unmapping() = 0;
    // The window became minimised, or came back from it, by whoever asked.
    virtual void minimised() = 0;
    virtual void restored() = 0;

   protected:
    ~Owner() = default;
  };

  virtual ~WindowPlacement() = default;

  virtual void show() = 0;
  virtual void hide() = 0;
  // On the screen as the player sees it: a bar minimised for a hide is not.
  virtual bool is_shown() const = 0;
  // Gives the window the keyboard.
  virtual void activate() = 0;

  // Top-left corner on the virtual desktop, physical pixels; nothing while
  // the window system has not placed it.
  virtual std::optional<Point> position() const = 0;
  virtual void move_to(Point position) = 0;
  // Logical pixels.
  virtual void resize(int width, int height) = 0;
  virtual void set_on_top(bool on_top) = 0;
  virtual void set_keyboard_wanted(bool wanted) = 0;
  virtual void start_drag() = 0;
  virtual void toggle_maximize() = 0;
};

}  // namespace nb
