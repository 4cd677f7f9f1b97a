/*
 * Finds the compositor's relative-pointer manager once, in the constructor, and then lets start()
 * and stop() create and destroy a relative pointer whose events add into dx_, dy_ and moved_. The
 * lookup runs on a private event queue, while motion arrives on the default queue along with GDK's
 * events, so the totals move only as those are dispatched. Without a manager, start() returns
 * false and the totals stay zero.
 */
#include "host/window_tray/pointer_motion_wayland.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <cstring>

#include "relative-pointer-unstable-v1-client-protocol.h"

namespace nb {

PointerMotion::PointerMotion(GdkDisplay* display) {
  if (!GDK_IS_WAYLAND_DISPLAY(display)) return;
  wl_display* wl = gdk_wayland_display_get_wl_display(display);
  // A queue of our own for the registry round trip, so that none of GDK's
  // events are dispatched here.
  wl_event_queue* queue = wl_display_create_queue(wl);
  // Objects made through the wrapper start out on its queue, so the registry's first events cannot
  // land on GDK's queue.
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(wl));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
  wl_registry* registry = wl_display_get_registry(wrapped);
  static const wl_registry_listener listener{
      +[](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto** manager = static_cast<zwp_relative_pointer_manager_v1**>(data);
        // The null check keeps the first match, so a second advertisement cannot replace and leak
        // a bound manager.
        if (!*manager && std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0)
          *manager = static_cast<zwp_relative_pointer_manager_v1*>(
              wl_registry_bind(registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
      },
      +[](void*, wl_registry*, uint32_t) {},
  };
  wl_registry_add_listener(registry, &listener, &manager_);
  // The compositor announces its globals before it answers this round trip, so afterwards manager_
  // is either bound or known to be absent.
  wl_display_roundtrip_queue(wl, queue);
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapped);
  // The relative pointers made from it are dispatched with GDK's events.
  if (manager_) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(manager_), nullptr);
  wl_event_queue_destroy(queue);
}

// The listener holds a raw pointer to this object, so the relative pointer has to go before the
// object does.
PointerMotion::~PointerMotion() {
  stop();
  if (manager_) zwp_relative_pointer_manager_v1_destroy(manager_);
}

bool PointerMotion::start(GdkDevice* pointer) {
  // Drops the pointer of an earlier start(), even when this call then returns false; the totals
  // are cleared only on success.
  stop();
  wl_pointer* wl = pointer ? gdk_wayland_device_get_wl_pointer(pointer) : nullptr;
  if (!manager_ || !wl) return false;
  dx_ = dy_ = 0;
  moved_ = false;
  relative_ = zwp_relative_pointer_manager_v1_get_relative_pointer(manager_, wl);
  static const zwp_relative_pointer_v1_listener listener{
      +[](void* data, zwp_relative_pointer_v1*, uint32_t, uint32_t, wl_fixed_t dx, wl_fixed_t dy,
          wl_fixed_t, wl_fixed_t) {
        auto* self = static_cast<PointerMotion*>(data);
        // Deltas are 24.8 fixed point, so a raw 384 adds 1.5.
        self->dx_ += wl_fixed_to_double(dx);
        self->dy_ += wl_fixed_to_double(dy);
        self->moved_ = true;
      },
  };
  zwp_relative_pointer_v1_add_listener(relative_, &listener, this);
  return true;
}

void PointerMotion::stop() {
  if (relative_) zwp_relative_pointer_v1_destroy(relative_);
  relative_ = nullptr;
}

}  // namespace nb
