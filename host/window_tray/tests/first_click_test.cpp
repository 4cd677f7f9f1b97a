// The first press on an inactive bar only activates it.
#include "host/window_tray/first_click.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nb {
namespace {

// One event fed to the filter. A Repeat goes to swallow_press() like a Press, with the repeat flag
// set; a Release uses only its button and its expected result.
struct Step {
  enum Kind { Activate, Deactivate, Press, Repeat, Release } kind;
  uint32_t time = 0;          // press time, or activation time (0: unknown)
  bool active = true;         // for presses: the window is active as it is handled
  bool swallowed = false;     // expected for presses and releases
  unsigned button = 1;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

class FirstClick : public ::testing::TestWithParam<Case> {};

// Each case gets a fresh filter and runs its steps in order, because the answer to a press depends
// on the activations and presses before it.
TEST_P(FirstClick, DecidesEachPress) {
  FirstClickFilter filter;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    // Names the failing step by its index from 0, since every step shares the same few
    // expectations.
    SCOPED_TRACE("step " + std::to_string(index++));
    switch (step.kind) {
      case Step::Activate:
        // A step time of 0 becomes nullopt, so no case can express an activation at server time 0.
        filter.activated(step.time ? std::optional<uint32_t>(step.time) : std::nullopt);
        break;
      case Step::Deactivate:
        filter.deactivated();
        break;
      case Step::Press:
      case Step::Repeat:
        EXPECT_EQ(filter.swallow_press(step.button, step.time, step.active, step.kind == Step::Repeat),
                  step.swallowed);
        break;
      case Step::Release:
        EXPECT_EQ(filter.swallow_release(step.button), step.swallowed);
        break;
    }
  }
}

using S = Step;

// What counts is whether the press came after the activation, not which was handled first: a press
// at 5000 handled after an activation at 5001 is swallowed, one at 5400 is not. In the wrap case
// the press at 0xFFFFFFF0 lies 21 ticks before the activation at 5, though it is larger as a plain
// number, so times must be compared by wrapped difference. A repeat at 600 follows the accepted
// press at 600. Each swallowed press takes one release of its own button with it: after button 3,
// a release of button 1 passes, the first of button 3 is swallowed and the next passes. The case
// names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Presses, FirstClick,
    ::testing::Values(
        Case{"ActiveWindowTakesEveryClick",
             {{S::Activate, 1000}, {S::Press, 2000}, {S::Release}, {S::Press, 2500}, {S::Release}}},
        Case{"ClickThatActivatesOnlyActivates",
             // The window manager activates on the press, then hands it on.
             {{S::Activate, 1000}, {S::Deactivate}, {S::Activate, 5001}, {S::Press, 5000, true, true},
              {S::Release, 0, true, true}, {S::Press, 5400}, {S::Release}}},
        Case{"PressAtTheActivationMomentOnlyActivates",
             {{S::Deactivate}, {S::Activate, 7000}, {S::Press, 7000, true, true}, {S::Release, 0, true, true}}},
        Case{"InactiveWindowWithoutWindowManager",
             {{S::Deactivate}, {S::Press, 100, false, true}, {S::Release, 0, true, true}, {S::Activate, 0},
              {S::Press, 300}, {S::Release}}},
        Case{"KeyboardActivationThenALaterClick",
             {{S::Deactivate}, {S::Activate, 9000}, {S::Press, 12000}, {S::Release}}},
        Case{"UnknownActivationTimeJudgesByActiveState",
             {{S::Activate, 0}, {S::Press, 1}, {S::Release}, {S::Deactivate}, {S::Press, 2, false, true}}},
        Case{"DoublePressFollowsItsFirstPress",
             {{S::Deactivate}, {S::Activate, 500}, {S::Press, 400, true, true}, {S::Release, 0, true, true},
              {S::Press, 600}, {S::Repeat, 600, true, false}, {S::Release}}},
        Case{"OnlyTheSwallowedButtonsReleaseIsSwallowed",
             {{S::Deactivate}, {S::Press, 10, false, true, 3}, {S::Release, 0, true, false, 1},
              {S::Release, 0, true, true, 3}, {S::Release, 0, true, false, 3}}},
        Case{"ServerClockWrapsAround",
             {{S::Deactivate}, {S::Activate, 5}, {S::Press, 0xFFFFFFF0u, true, true}, {S::Release, 0, true, true},
              {S::Press, 20}, {S::Release}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace nb
