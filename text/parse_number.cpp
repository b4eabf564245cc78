/*
 * Settles the base from an optional prefix, then folds the digits into a running total from left
 * to right.
 */
#include "text/parse_number.h"

namespace {

int digit_value(char c, unsigned base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < static_cast<int>(base) ? value : -1;
}

}  // namespace

NumberRead parse_number(std::string_view text, std::uint64_t largest, std::uint64_t& value, NumberForms forms) {
  unsigned base = 10;
  if (forms == NumberForms::kDecimalOrHex && text.size() >= 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Tested after the prefix is removed, so a bare "0x" is refused too.
  if (text.empty()) return NumberRead::kNotANumber;
  std::uint64_t read = 0;
  bool too_large = false;
  for (const char c : text) {
    const int digit = digit_value(c, base);
    if (digit < 0) return NumberRead::kNotANumber;
    // Checked before every step, so it cannot wrap; the rest is still read for a stray character.
    const auto digit_part = static_cast<std::uint64_t>(digit);
    // The first comparison keeps the unsigned subtraction from wrapping. With largest 255 in base
    // 10, 25 then 5 passes, as (255 - 5) / 10 is 25; 25 then 6 fails, as (255 - 6) / 10 is 24.
    if (too_large || digit_part > largest || read > (largest - digit_part) / base) {
      too_large = true;
      continue;
    }
    read = read * base + digit_part;
  }
  if (too_large) return NumberRead::kTooLarge;
  value = read;
  return NumberRead::kNumber;
}
