/*
 * Parses a whole string as a nonzero 32-bit id, decimal or hexadecimal after 0x, writing the
 * result only on success.
 */
#include "host/sdl/window_id.h"

namespace {

int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // The letter a gives 10, which passes in base 16 and is refused in base 10.
  return value < base ? value : -1;
}

}  // namespace

bool parse_window_id(const char* text, std::uint32_t& id) {
  if (text == nullptr) return false;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  // Refuses empty text and a bare 0x.
  if (*text == '\0') return false;
  std::uint64_t value = 0;
  for (; *text != '\0'; ++text) {
    const int digit = digit_value(*text, base);
    if (digit < 0) return false;
    value = value * base + digit;
    if (value > 0xFFFF'FFFFu) return false;  // checked at every digit, so it cannot wrap
  }
  if (value == 0) return false;
  id = static_cast<std::uint32_t>(value);
  return true;
}
