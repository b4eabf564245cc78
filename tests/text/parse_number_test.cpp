// The one number reader: every accepted form, every refusal, and the edge of each limit, where
// a reader that multiplies before it checks would wrap around.
#include "text/parse_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

struct NumberCase {
  const char* text;
  std::uint64_t largest;
  NumberForms forms;
  NumberRead read;
  std::uint64_t value;  // when read is kNumber
};

TEST(ParseNumber, FormsLimitsAndRefusals) {
  constexpr auto kDec = NumberForms::kDecimal;
  constexpr auto kHex = NumberForms::kDecimalOrHex;
  constexpr auto kYes = NumberRead::kNumber;
  constexpr auto kNo = NumberRead::kNotANumber;
  constexpr auto kBig = NumberRead::kTooLarge;
  const NumberCase cases[] = {
      {"0", kMax64, kDec, kYes, 0},
      {"017", kMax64, kDec, kYes, 17},  // a leading zero is not octal
      {"017", kMax64, kHex, kYes, 17},
      {"18446744073709551615", kMax64, kDec, kYes, kMax64},
      {"18446744073709551616", kMax64, kDec, kBig, 0},
      {"99999999999999999999999999", kMax64, kDec, kBig, 0},
      {"9223372036854775807", 9223372036854775807u, kDec, kYes, 9223372036854775807u},
      {"9223372036854775808", 9223372036854775807u, kDec, kBig, 0},
      {"16384", 16384, kDec, kYes, 16384},
      {"16385", 16384, kDec, kBig, 0},
      {"9", 5, kDec, kBig, 0},  // one digit above a limit below ten
      {"5", 5, kDec, kYes, 5},
      {"0x400001", 0xFFFFFFFF, kHex, kYes, 0x400001},
      {"0X1fFfFfFf", 0xFFFFFFFF, kHex, kYes, 0x1FFFFFFF},
      {"0xFFFFFFFF", 0xFFFFFFFF, kHex, kYes, 0xFFFFFFFF},
      {"0x100000000", 0xFFFFFFFF, kHex, kBig, 0},
      {"0xffffffffffffffff", kMax64, kHex, kYes, kMax64},
      {"0x10000000000000000", kMax64, kHex, kBig, 0},
      {"0x10", kMax64, kDec, kNo, 0},  // hexadecimal only where the caller allows it
      {"ff", kMax64, kHex, kNo, 0},
      {"0x", kMax64, kHex, kNo, 0},
      {"0x12g", kMax64, kHex, kNo, 0},
      {"", kMax64, kDec, kNo, 0},
      {"-1", kMax64, kDec, kNo, 0},
      {"+1", kMax64, kDec, kNo, 0},
      {" 1", kMax64, kDec, kNo, 0},
      {"1 ", kMax64, kDec, kNo, 0},
      {"1.5", kMax64, kDec, kNo, 0},
      {"1e3", kMax64, kDec, kNo, 0},
      {"0b101", kMax64, kHex, kNo, 0},
      {"99999999999999999999999x", kMax64, kDec, kNo, 0},  // malformed wins over too large
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint64_t value = 12345;
    EXPECT_EQ(parse_number(c.text, c.largest, value, c.forms), c.read);
    EXPECT_EQ(value, c.read == kYes ? c.value : 12345u) << "the value is set only for a number";
  }
}

}  // namespace
