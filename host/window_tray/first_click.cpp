#include "host/window_tray/first_click.h"

namespace nb {
namespace {

uint32_t bit(unsigned button) { return button < 32 ? uint32_t{1} << button : 0; }

// Server times are 32-bit milliseconds that wrap about every 49.7 days.
bool not_after(uint32_t time, uint32_t reference) {
  return static_cast<int32_t>(time - reference) <= 0;
}

}  // namespace

void FirstClickFilter::activated(std::optional<uint32_t> server_time) {
  activated_at_ = server_time;
}

void FirstClickFilter::deactivated() { activated_at_.reset(); }

bool FirstClickFilter::swallow_press(unsigned button, uint32_t time, bool active, bool repeat) {
  if (repeat) return last_press_swallowed_;
  // Window managers that activate on click do so before they hand the press
  // on, so the press of an activating click arrives after the activation
  // but was made before it.
  bool swallow = !active || (activated_at_ && not_after(time, *activated_at_));
  last_press_swallowed_ = swallow;
  if (swallow) swallowed_buttons_ |= bit(button);
  return swallow;
}

bool FirstClickFilter::swallow_release(unsigned button) {
  if (!(swallowed_buttons_ & bit(button))) return false;
  swallowed_buttons_ &= ~bit(button);
  return true;
}

}  // namespace nb
