#include "host/shell/restart_budget.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

using std::chrono::seconds;

TEST(RestartBudget, AllowsUpToTheLimitWithinTheWindowThenAgainAsOldRestartsAge) {
  const auto t0 = RestartBudget::Clock::time_point{} + seconds(1000);
  RestartBudget budget(3, seconds(60));
  EXPECT_TRUE(budget.allow(t0));
  EXPECT_TRUE(budget.allow(t0 + seconds(10)));
  EXPECT_TRUE(budget.allow(t0 + seconds(20)));
  // A refused restart is not counted: it does not push the next one back.
  EXPECT_FALSE(budget.allow(t0 + seconds(30)));
  EXPECT_FALSE(budget.allow(t0 + seconds(59)));
  // The first restart leaves the window exactly 60 s after it.
  EXPECT_TRUE(budget.allow(t0 + seconds(60)));
  EXPECT_FALSE(budget.allow(t0 + seconds(65)));
  EXPECT_TRUE(budget.allow(t0 + seconds(70)));
}

}  // namespace
}  // namespace nb
