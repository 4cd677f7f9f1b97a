// The layer surface's keyboard mode for each protocol version.
#include "host/window_tray/layer_keyboard.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// Versions 3 and 4 sit on either side of the boundary: on-demand is used from 4 upwards, exclusive
// below it. When the keyboard is not wanted the answer is None, whatever the version.
TEST(LayerKeyboard, OnDemandWhereOfferedElseExclusiveWhileTheKeyboardIsWanted) {
  struct Case {
    bool wanted;
    unsigned version;
    LayerKeyboard expected;
  } const cases[] = {
      {false, 5, LayerKeyboard::None},      {false, 3, LayerKeyboard::None},
      {true, 5, LayerKeyboard::OnDemand},   {true, 4, LayerKeyboard::OnDemand},
      {true, 3, LayerKeyboard::Exclusive},  {true, 1, LayerKeyboard::Exclusive},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layer_keyboard_for(c.wanted, c.version), c.expected) << c.wanted << " v" << c.version;
}

}  // namespace
}  // namespace nb
