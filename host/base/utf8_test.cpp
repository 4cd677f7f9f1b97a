// UTF-8 repair: zero bytes kept as characters, or, for texts handed to C
// interfaces that end at them, replaced like any other bad byte.
#include "host/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace nb {
namespace {

using namespace std::string_literals;

struct RepairCase {
  std::string in, utf8, c_text;
};

TEST(Utf8Repair, BadBytesBecomeReplacementCharactersAndZerosDependOnTheUse) {
  const std::string fffd = "\xEF\xBF\xBD";
  const RepairCase cases[] = {
      {"Docked at Vega", "Docked at Vega", "Docked at Vega"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xff" "b", "a" + fffd + "b", "a" + fffd + "b"},
      {"a\0b"s, "a\0b"s, "a" + fffd + "b"},
      {"\xc3\0\xa9"s, fffd + "\0"s + fffd, fffd + fffd + fffd},
      {"", "", ""},
  };
  for (const RepairCase& c : cases) {
    EXPECT_EQ(make_valid_utf8(c.in), c.utf8) << c.in;
    EXPECT_EQ(make_valid_c_text(c.in), c.c_text) << c.in;
    EXPECT_TRUE(is_valid_utf8(make_valid_utf8(c.in)));
  }
}

}  // namespace
}  // namespace nb
