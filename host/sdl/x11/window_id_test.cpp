/*
 * Checks the window id parser from both sides: texts that must give an exact id, and texts that
 * must be refused with the caller's id untouched. Each case is traced by its text, so a failure
 * names the input.
 */
#include "host/sdl/x11/window_id.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowId, ReadsDecimalAndHexadecimalIds) {
  const struct {
    const char* text;
    std::uint32_t id;
  } cases[] = {
      {"4194305", 4194305},
      {"0x400001", 0x400001},
      {"0X400001", 0x400001},
      {"0x1fFfFfFf", 0x1FFFFFFF},
      {"017", 17},  // a leading zero is still decimal, as xscreensaver writes
      {"4294967295", 0xFFFFFFFF},
      {"0xFFFFFFFF", 0xFFFFFFFF},
      {"0x00000001", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint32_t id = 0;
    EXPECT_TRUE(parse_window_id(c.text, id));
    EXPECT_EQ(id, c.id);
  }
}

TEST(WindowId, RefusesWhatNamesNoWindow) {
  // 4294967296 and 0x100000000 are both 2^32, one above the largest id accepted in the test above.
  const char* const cases[] = {"",     "0",          "0x0",         "0x",
                               "x10",  "-5",         "+5",          " 5",
                               "5 ",   "12abc",      "0x12g",       "1e3",
                               "1.0",  "4294967296", "0x100000000", "99999999999999999999999999",
                               "0b101"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // A nonzero start shows up a refused text that still writes, even if it writes 0.
    std::uint32_t id = 7;
    EXPECT_FALSE(parse_window_id(text, id));
    EXPECT_EQ(id, 7u);
  }
  std::uint32_t id = 7;
  EXPECT_FALSE(parse_window_id(nullptr, id));
}

}  // namespace
