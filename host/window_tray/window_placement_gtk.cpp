/*
 * Picks the bar's placement from its window's display.
 */
#include "host/window_tray/window_placement_gtk.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>

namespace nb {

std::unique_ptr<WindowPlacement> make_window_placement(const PlacementSetup& setup) {
  // On X11 the first test fails, so layer-shell support is never queried.
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(setup.window))) && gtk_layer_is_supported())
    return make_layer_placement(setup);
  return make_toplevel_placement(setup);
}

}  // namespace nb
