// Which pointer presses on the bar reach the page. The bar behaves as a
// panel that must be activated before it takes clicks: a press on it while it
// is not the active window only activates it, and neither that press nor its
// release reaches the page. Portable: the window glue feeds it the window's
// activation and the presses, with their times on the display server's clock.
#pragma once

#include <cstdint>
#include <optional>

namespace nb {

class FirstClickFilter {
 public:
  // The window became active; `server_time` is the display server's clock
  // at that moment, when the platform can tell it.
  void activated(std::optional<uint32_t> server_time);
  void deactivated();

  // A press of `button` made at `time`; `active` is whether the window is
  // the active one as the press is handled. True: the press only activates.
  // `repeat` marks the double and triple presses some toolkits add after a
  // press: they go where that press went.
  bool swallow_press(unsigned button, uint32_t time, bool active, bool repeat = false);
  // True for the release of a press that was swallowed.
  bool swallow_release(unsigned button);

 private:
  std::optional<uint32_t> activated_at_;
  uint32_t swallowed_buttons_ = 0;  // bit per button held down since a swallowed press
  bool last_press_swallowed_ = false;
};

}  // namespace nb
