// PC keyboard scan codes (set 1) for the desktop host's stand-in of the keyboard data port.
// window_events.cpp turns every key event into the one byte the port would hold afterwards;
// the table is kept apart from the window so tests can check it whole.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

// The set-1 make code of `key`, or 0 for a key a PC keyboard does not have. Keys that send an
// E0-prefixed sequence give the byte after the prefix, the last byte the port holds (so the arrow
// keys read like the keypad's, right Ctrl like left Ctrl); Print Screen gives 0x37 and Pause 0x45.
// Every code is below 0x80 and only Esc gives 1.
std::uint8_t set1_make_code(SDL_Scancode key);

// The byte the data port holds after `key` goes down (an auto-repeat too) or comes up: the make
// code, or the make code with bit 7 set for a release. 0 when the key has no code.
std::uint8_t port_byte(SDL_Scancode key, bool pressed);
