// The placements of the bar on GTK 3, and the choice between them.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "host/window_tray/window_placement.h"

namespace nb {

struct PlacementSetup {
  GtkWindow* window;   // not yet realized
  GtkWidget* content;  // the web view
  std::string app_id;  // names the layer surface
  bool on_top;
  WindowPlacement::Owner& owner;
};

// A layer surface where the display is Wayland with layer-shell, else a
// toplevel. Chosen once, before the window is realized.
std::unique_ptr<WindowPlacement> make_window_placement(const PlacementSetup& setup);

std::unique_ptr<WindowPlacement> make_toplevel_placement(const PlacementSetup& setup);
std::unique_ptr<WindowPlacement> make_layer_placement(const PlacementSetup& setup);

}  // namespace nb
