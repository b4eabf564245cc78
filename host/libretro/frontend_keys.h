// The keyboard data port as this core feeds it: the frontend reports keys by its own key codes
// (kRetroKey*, named after what the key types on a US layout), so each is turned into the PC
// scan code (set 1) of that key. Kept apart from the entry points so the table is tested whole.
#pragma once

#include <cstdint>

// The set-1 make code of the frontend's key `keycode`, or 0 for a key a PC keyboard does not
// have. Keys that send an E0-prefixed sequence give the byte after the prefix, the last byte the
// port holds, as on the desktop host (the arrows read like the keypad's); Print Screen gives
// 0x37, Pause and Break 0x45. Only Esc gives 1.
std::uint8_t set1_make_code_of_retro_key(unsigned keycode);

// The byte the port holds after the key goes down (an auto-repeat too) or comes up: the make
// code, or the make code with bit 7 set for a release. 0 when the key has no code.
std::uint8_t port_byte_of_retro_key(unsigned keycode, bool down);
