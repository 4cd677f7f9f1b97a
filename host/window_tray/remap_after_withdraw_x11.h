// Maps a withdrawn X11 window again once the window manager has finished
// withdrawing it. A bar minimised in place of a hide is shown by withdrawing
// it and mapping it afresh, since GNOME Shell keeps a minimised X11 window
// mapped and leaves it minimised when the client asks to map or activate it.
// A map sent before the window manager has confirmed the withdraw (ICCCM's
// WM_STATE Withdrawn, or the property removed) can leave the window managed
// by no one, so the map waits for that word, or one second at most.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace nb {

class RemapAfterWithdraw {
 public:
  // `map` puts the window on the screen again.
  RemapAfterWithdraw(GtkWindow* window, std::function<void()> map);
  ~RemapAfterWithdraw();
  RemapAfterWithdraw(const RemapAfterWithdraw&) = delete;
  RemapAfterWithdraw& operator=(const RemapAfterWithdraw&) = delete;

  // The window has just been withdrawn: map it once that is confirmed.
  void start();
  bool pending() const { return timer_ != 0; }
  // Maps now, if a map is pending.
  void finish();

 private:
  void on_property(const GdkEventProperty& e);
  long wm_state() const;

  GtkWindow* window_;
  std::function<void()> map_;
  guint timer_ = 0;
  gulong property_handler_ = 0;
};

}  // namespace nb
