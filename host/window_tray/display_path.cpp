#include "host/window_tray/display_path.h"

namespace nb {

DisplayPath choose_display_path(const SessionFacts& facts) {
  // An X11 session, or a backend the player asked for, stays as it always was.
  if (facts.backend_chosen_by_user || !facts.wayland_reachable) return DisplayPath::Default;
  if (facts.layer_shell) return DisplayPath::LayerShell;
  // Without layer-shell a Wayland toplevel can neither place itself nor stay
  // above others; through XWayland the window manager still does both.
  if (facts.x11_display) return DisplayPath::XWayland;
  return DisplayPath::PlainWayland;
}

std::string_view gdk_backends_for(DisplayPath path) {
  switch (path) {
    case DisplayPath::LayerShell:
    case DisplayPath::PlainWayland:
      return "wayland";
    case DisplayPath::XWayland:
      return "x11";
    case DisplayPath::Default:
      break;
  }
  return {};
}

}  // namespace nb
