// What a message shows of text it echoes: printable text and UTF-8 as they are, everything a
// terminal would act on as an escape, and backslashes doubled so an escape cannot be forged.
#include "text/escape_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeText, ControlsAndMalformedBytesAreShownEscaped) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"bumpxy", "bumpxy"},
      {"", ""},
      {"bump\nxy", "bump\\nxy"},
      {"a\tb\rc", "a\\tb\\rc"},
      {"\x1b[2J\a", "\\x1b[2J\\x07"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},                                      // two-byte UTF-8 kept
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},  // three and four bytes
      {"\xc2\x9b", "\\xc2\\x9b"},                                          // C1 control (CSI) in UTF-8
      {"\xc2\xa0", "\xc2\xa0"},                                            // the first character past the C1 block
      {"\xff", "\\xff"},
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xe2\x82", "\\xe2\\x82"},                    // cut short at the end
      {"\xe2(x", "\\xe2(x"},                         // cut short by a plain byte
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(escape_text(c.text), c.shown) << c.shown;
}

}  // namespace
