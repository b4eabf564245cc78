/*
 * Decodes key messages by testing bits of the lParam and comparing virtual keys. No state is kept
 * between calls, so repeats are told from first presses only by the previous-state bit.
 */
#include "host/win32/key_message.h"

namespace {

constexpr std::uint32_t kAltHeld = 1u << 29;
constexpr std::uint32_t kWasDown = 1u << 30;

// The shift comes before the mask, so the extended flag falls away: 0x01480001 gives 0x48.
std::uint8_t scan_code(std::uint32_t key_lparam) { return static_cast<std::uint8_t>(key_lparam >> 16 & 0xFF); }

}  // namespace

std::uint8_t port_byte_from_key(std::uint32_t key_lparam, KeyTransition transition) {
  const std::uint8_t code = scan_code(key_lparam);
  if (code == 0 || code >= 0x80) return 0;  // no make code: bit 7 is the port's own release flag
  // Going up, 0x1E becomes 0x9E.
  return transition == KeyTransition::kUp ? static_cast<std::uint8_t>(code | 0x80) : code;
}

bool toggles_full_screen(std::uint32_t virtual_key, std::uint32_t key_lparam) {
  if (key_lparam & kWasDown) return false;
  return virtual_key == kVirtualKeyF11 || (virtual_key == kVirtualKeyReturn && (key_lparam & kAltHeld));
}

bool is_alt_f4(std::uint32_t virtual_key, std::uint32_t key_lparam) {
  // A repeat counts here, unlike in toggles_full_screen.
  return virtual_key == kVirtualKeyF4 && (key_lparam & kAltHeld) != 0;
}

bool is_screenshot_key(std::uint32_t virtual_key, std::uint32_t key_lparam, KeyTransition transition) {
  if (virtual_key == kVirtualKeyF12) return transition == KeyTransition::kDown && (key_lparam & kWasDown) == 0;
  return virtual_key == kVirtualKeyPrintScreen && transition == KeyTransition::kUp;
}
