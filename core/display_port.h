// The seam between the effects and the machine: the screen, the palette, the keyboard and the
// process exit. The core only calls these functions; each host (host/sdl for the desktop,
// host/memory for tests and capture) defines them, and the host is chosen at link time.
#pragma once

#include <cstdint>

#include "screen_map.h"

// Called by run_effect once the maps are built. Shows a 320x200 screen of zeros, titled with the
// program's name where the host has titles, and resets the palette to the host's default
// (all black), so the ramp is loaded after it. A host that cannot show anything ends the process.
void set_graphics_mode(const char* program_name);

// Called by load_ramp: the next component written goes to palette entry `index`.
void palette_begin(std::uint8_t index);

// Called by load_ramp: one 6-bit component (0 to 63); red, green, blue, then the next entry.
void palette_write(std::uint8_t value);

// The visible screen of the graphics mode; a byte stored there is the pixel's palette index.
// Valid from set_graphics_mode until set_text_mode. Renderers write into it directly.
FrameBuffer& frame_buffer();

// Called by run_effect at the top of every frame. True exactly when the latest key event is Esc
// going down (scan code 1). Never waits for a key and takes nothing out of a queue; a host may
// show the finished frame and hold its pace here.
bool escape_pressed();

// Called by run_effect after Esc: leaves the graphics screen (the desktop host closes its window).
void set_text_mode();

// Called by run_effect and by the start-up failures: ends the process with `code`, writing nothing.
[[noreturn]] void terminate(int code);
