#include "host/sdl/x11/window_id.h"

#include "text/parse_number.h"

bool parse_window_id(const char* text, std::uint32_t& id) {
  if (text == nullptr) return false;
  std::uint64_t value = 0;
  // Zero names no window; above 32 bits is no X resource id.
  if (parse_number(text, 0xFFFF'FFFFu, value, NumberForms::kDecimalOrHex) != NumberRead::kNumber || value == 0)
    return false;
  id = static_cast<std::uint32_t>(value);
  return true;
}
