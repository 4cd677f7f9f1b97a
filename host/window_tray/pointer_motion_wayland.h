// How far the pointer has moved, from the compositor's relative-pointer
// events (zwp_relative_pointer_v1) on GDK's own Wayland connection. Unlike
// surface-local positions these do not depend on where the compositor thinks
// a surface that moves under the pointer is, which compositors answer
// differently while a button is held.
#pragma once

#include <gdk/gdk.h>

struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;

namespace nb {

class PointerMotion {
 public:
  explicit PointerMotion(GdkDisplay* display);  // finds the protocol, if offered
  ~PointerMotion();
  PointerMotion(const PointerMotion&) = delete;
  PointerMotion& operator=(const PointerMotion&) = delete;

  // Starts adding up the moves of `pointer`; false when the compositor
  // offers no relative-pointer protocol.
  bool start(GdkDevice* pointer);
  void stop();
  double dx() const { return dx_; }
  double dy() const { return dy_; }
  // Whether any relative motion came since start(): compositors send none
  // for absolute devices (KWin), and then positions must serve.
  bool moved() const { return moved_; }

 private:
  zwp_relative_pointer_manager_v1* manager_ = nullptr;
  zwp_relative_pointer_v1* relative_ = nullptr;
  double dx_ = 0, dy_ = 0;
  bool moved_ = false;
};

}  // namespace nb
