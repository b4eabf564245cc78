// The keyboard data port as the Windows host feeds it: every key message carries the PC scan
// code in its lParam (bits 16-23, extended flag in bit 24, previous state in bit 30, Alt held in
// bit 29), so the port byte comes straight from there. Kept free of Windows headers for the tests.
#pragma once

#include <cstdint>

enum class KeyTransition { kDown, kUp };

// The byte the port holds after this key message: the scan code going down (an auto-repeat
// gives it again), or the code with bit 7 set going up. An extended key gives the byte after
// its E0 prefix, as on the desktop host (the arrows read like the keypad's). 0 when the message
// carries no make code (0, or a byte with bit 7 set, which no key sends).
std::uint8_t port_byte_from_key(std::uint32_t key_lparam, KeyTransition transition);

// Whether this key-down message toggles full screen: F11, or Enter with Alt held, and not an
// auto-repeat. `virtual_key` is the message's wParam.
bool toggles_full_screen(std::uint32_t virtual_key, std::uint32_t key_lparam);

// Whether this key-down message is Alt+F4, the keyboard's close button.
bool is_alt_f4(std::uint32_t virtual_key, std::uint32_t key_lparam);

// Whether this key message saves a screenshot: F12 going down (not an auto-repeat), or Print
// Screen coming up (Windows gives a window only the release of that key; the system takes the press).
bool is_screenshot_key(std::uint32_t virtual_key, std::uint32_t key_lparam, KeyTransition transition);

// The virtual-key numbers the tests above look at, as Windows defines them.
constexpr std::uint32_t kVirtualKeyReturn = 0x0D;
constexpr std::uint32_t kVirtualKeyPrintScreen = 0x2C;
constexpr std::uint32_t kVirtualKeyF4 = 0x73;
constexpr std::uint32_t kVirtualKeyF11 = 0x7A;
constexpr std::uint32_t kVirtualKeyF12 = 0x7B;
