// Gathers the session facts for the display path: the environment GDK itself
// reads, and one registry round trip to the Wayland compositor.
#include <gdk/gdk.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/window_tray/display_path.h"

namespace nb {
namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

struct RegistryScan {
  bool layer_shell = false;
};

// Reachable and whether it offers layer-shell; nothing stays connected.
bool probe_wayland(bool& layer_shell) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  RegistryScan scan;
  static const wl_registry_listener listener{
      +[](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
          static_cast<RegistryScan*>(data)->layer_shell = true;
      },
      +[](void*, wl_registry*, uint32_t) {},
  };
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &scan);
  bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  layer_shell = answered && scan.layer_shell;
  return answered;
}

}  // namespace

DisplayPath prepare_display_path() {
  SessionFacts facts;
  facts.backend_chosen_by_user = set("GDK_BACKEND");
  facts.x11_display = set("DISPLAY");
  // Only a session that names its compositor counts as a Wayland session. (A
  // WAYLAND_SOCKET is one connection, for GTK alone: it is not probed.)
  if (!facts.backend_chosen_by_user && set("WAYLAND_DISPLAY") && !set("WAYLAND_SOCKET"))
    facts.wayland_reachable = probe_wayland(facts.layer_shell);
  DisplayPath path = choose_display_path(facts);
  std::string backends(gdk_backends_for(path));
  if (!backends.empty()) gdk_set_allowed_backends(backends.c_str());
  return path;
}

}  // namespace nb
