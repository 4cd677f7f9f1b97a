/*
 * Keeps granted restart times oldest first, so expired ones are dropped from the front.
 */
#include "host/shell/restart_budget.h"

namespace nb {

bool RestartBudget::allow(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  if (recent_.size() >= max_restarts_) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace nb
