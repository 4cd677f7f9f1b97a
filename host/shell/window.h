// The application window as the shell's services see it. The GTK implementation
// lives in host/window_tray; a port adds another implementation.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nb {

// How the program's window is built: the GTK implementation reads these.
struct MainWindowSpec {
  std::string label = "main";
  std::string title;
  double width = 400, height = 40;
  double min_width = 400, min_height = 40;
  double max_width = 400;  // height unlimited
  bool resizable = true;
  bool decorations = false;
  bool transparent = true;
  bool always_on_top = true;
  bool visible = true;
  bool focused = true;
};

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct MonitorArea {
  Point position;  // physical pixels
  Size size;       // physical pixels
  double scale = 1.0;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void unminimize() = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual void set_always_on_top(bool on) = 0;
  virtual void set_logical_size(double width, double height) = 0;
  virtual void start_drag() = 0;
  virtual void toggle_maximize() = 0;
  // Whether the page shows a field to type into. Where the compositor hands
  // out the keyboard only on request (layer-shell), the window takes it only
  // then; elsewhere the window manager decides and this does nothing.
  virtual void set_keyboard_wanted(bool) {}
  // While an alarm rings: the window asks for the player's attention (the
  // desktop marks it in its task list) whenever it is not the active window.
  virtual void set_demands_attention(bool) {}

  // Outer position in physical pixels; nothing where the display server does
  // not report window positions.
  virtual std::optional<Point> outer_position() const = 0;
  // Puts the window there, or, while it is hidden, where it comes back. The
  // window system's own placement on the way is not reported as a move.
  virtual void set_outer_position(Point position) = 0;
  virtual double scale_factor() const = 0;
  virtual std::vector<MonitorArea> monitors() const = 0;
};

// Window events the shell forwards to the services and the window-event handler.
struct WindowEvent {
  enum class Kind { CloseRequested, Moved, Resized, Focused, Unfocused, ScaleChanged };
  Kind kind;
  Point position;  // for Moved: new outer position, physical pixels
  Size size;       // for Resized
};

}  // namespace nb
