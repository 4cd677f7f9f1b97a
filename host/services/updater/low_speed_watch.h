// The slow-transfer rule of the updater's downloads: a transfer that moved
// fewer than `bytes_per_second` on average over the last `window` is given
// up. Counted in whole seconds from the start, as libcurl's low-speed limit
// was; the clock is the caller's, so the rule tests without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace nb::updater {

class LowSpeedWatch {
 public:
  using Clock = std::chrono::steady_clock;

  LowSpeedWatch(std::uint64_t bytes_per_second, std::chrono::seconds window, Clock::time_point start);

  void add(std::uint64_t bytes, Clock::time_point now);

  // True once a whole window has passed since the start and the last whole
  // window of seconds moved less than bytes_per_second × window.
  bool too_slow(Clock::time_point now);

 private:
  std::int64_t second_of(Clock::time_point now) const;
  void advance_to(std::int64_t second);

  std::uint64_t minimum_;               // bytes a window must move
  std::int64_t window_;                 // seconds
  Clock::time_point start_;
  std::vector<std::uint64_t> buckets_;  // bytes per second: the window and the second under way
  std::int64_t newest_ = 0;             // the second the newest bucket counts
};

}  // namespace nb::updater
