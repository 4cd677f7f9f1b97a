// How often something that keeps ending may be started again: at most
// `max_restarts` within any `window`. Portable; the clock is the caller's.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace nb {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t max_restarts, Clock::duration window)
      : max_restarts_(max_restarts), window_(window) {}

  // True, and counted, when a restart at `now` stays within the budget.
  bool allow(Clock::time_point now);

 private:
  std::size_t max_restarts_;
  Clock::duration window_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace nb
