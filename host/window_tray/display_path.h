// Which way the bar reaches the screen, chosen once at start from what the
// session offers. Portable: the facts are gathered by display_path_wayland.cpp.
#pragma once

#include <string_view>

namespace nb {

enum class DisplayPath {
  Default,       // not a Wayland session, or GDK_BACKEND chosen by hand: GDK decides
  LayerShell,    // a layer-shell surface on the Wayland compositor
  XWayland,      // the X11 window through the compositor's X server
  PlainWayland,  // an ordinary Wayland toplevel: placement is the compositor's
};

struct SessionFacts {
  bool backend_chosen_by_user = false;  // GDK_BACKEND is set
  bool wayland_reachable = false;       // WAYLAND_DISPLAY names a compositor that answers
  bool layer_shell = false;             // that compositor offers zwlr_layer_shell_v1
  bool x11_display = false;             // DISPLAY is set (XWayland)
};

DisplayPath choose_display_path(const SessionFacts& facts);

// The GDK backend list that makes GTK open the chosen path's display, or
// empty to leave GDK's own order.
std::string_view gdk_backends_for(DisplayPath path);

// Prepares GDK for the path the session offers; call before GTK opens the
// display. Talks to the Wayland compositor once to ask for layer-shell.
DisplayPath prepare_display_path();

}  // namespace nb
