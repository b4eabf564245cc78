// The X window a screensaver names in XSCREENSAVER_WINDOW, read as text. Kept apart from the
// window code so tests can check every form the variable may take.
#pragma once

#include <cstdint>

// The variable that hands a program a window to draw into instead of opening its own.
constexpr const char* kForeignWindowVariable = "XSCREENSAVER_WINDOW";

// Reads `text` as an X window id: decimal digits, or 0x / 0X and hexadecimal digits, nothing
// before or after. False, leaving `id` alone, for an empty text, signs, spaces, other characters,
// zero (no window) and values above 32 bits, which no X resource id can have.
bool parse_window_id(const char* text, std::uint32_t& id);
