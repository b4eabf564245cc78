#include "host/win32/launch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/parse_number.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A window number as Windows writes it: decimal, all digits, not zero; 0 for anything else,
// a number too large for a window handle included.
std::uintptr_t window_number(const char* text) {
  std::uint64_t value = 0;
  if (text == nullptr || parse_number(text, UINTPTR_MAX, value) != NumberRead::kNumber) return 0;
  return static_cast<std::uintptr_t>(value);
}

}  // namespace

bool is_screensaver_file(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < 4) return false;
  const char* extension = path + length - 4;
  return extension[0] == '.' && lower(extension[1]) == 's' && lower(extension[2]) == 'c' &&
         lower(extension[3]) == 'r';
}

Launch parse_launch(bool screensaver_file, int count, const char* const* arguments) {
  const Launch no_switch{screensaver_file ? LaunchMode::kSettings : LaunchMode::kProgram, 0};
  if (count < 1) return no_switch;
  const char* first = arguments[0];
  if ((first[0] != '/' && first[0] != '-') || first[1] == '\0') return no_switch;
  const char letter = lower(first[1]);
  // The window number follows a colon or comes as the next argument.
  const char* number = first[2] == ':' ? first + 3 : first[2] == '\0' && count > 1 ? arguments[1] : nullptr;
  if (first[2] != '\0' && first[2] != ':') return no_switch;
  switch (letter) {
    case 's': return {LaunchMode::kFullScreen, 0};
    case 'p': {
      const std::uintptr_t window = window_number(number);
      return window != 0 ? Launch{LaunchMode::kPreview, window} : Launch{LaunchMode::kSettings, 0};
    }
    case 'c': return {LaunchMode::kSettings, window_number(number)};
    default: return no_switch;
  }
}

bool moved_beyond_slack(int first_x, int first_y, int x, int y) {
  return std::abs(x - first_x) > kMouseSlack || std::abs(y - first_y) > kMouseSlack;
}
