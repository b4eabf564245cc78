// The seam between the effects and the machine: the screen, the palette, the keyboard, the frame
// clock and the process. The core reaches the machine only through these functions; each host
// (the desktop's window, the browser's page, the memory of tests and capture) defines all of
// them, and exactly one host is linked into an executable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen_map.h"

// Called by run_effect before anything else, with the arguments main was given (the program's
// name first, as C hands them). The host keeps the switches it takes for later; one that answers
// a switch by itself (--help, --version) writes its text and ends the process here, before a map
// is built or the display changes. Every other argument is left alone.
void read_command_line(int count, char** arguments);

// Called by obtain_map_bytes for each map a program's build asks for: `bytes` of memory the
// program holds until the process ends, or nullptr when there is none to be had (the core then
// reports runtime error 203). The desktop hosts take it from the C library's heap.
void* allocate_map(std::size_t bytes);

// Called by start_effect once the maps are built. Shows a 320x200 screen of zeros, titled with
// the program's name where the host has titles, and resets the palette to the host's default
// (all black), so the ramp is loaded after it. A host that cannot show anything says why on
// standard error and ends the process with exit code 1.
void set_graphics_mode(const char* program_name);

// Called by load_ramp: the next component written goes to palette entry `index`.
void palette_begin(std::uint8_t index);

// Called by load_ramp: one 6-bit component (0 to 63); red, green, blue, then the next entry.
void palette_write(std::uint8_t value);

// The screen of the graphics mode; a byte stored there is the pixel's palette index. Valid from
// set_graphics_mode until set_text_mode. step_effect hands it to the program's frame step each
// frame.
FrameBuffer& frame_buffer();

// Called by step_effect after every frame it draws: shows the finished frame, holds the effect
// to the host's pace (sleeping, never spinning), and takes the key and window events that have
// arrived, so read_keyboard_port and quit_requested answer for them.
void present_frame();

// Called by finish_effect when the effect is over: back to text (the desktop host closes its
// window, the browser page shows its text screen).
void set_text_mode();

// Called by step_effect at the top of every frame: the byte the keyboard data port holds, the PC
// scan code of the latest key event (a release has bit 7 set). Never waits and takes nothing out
// of a queue: the same byte comes back until another key event arrives.
std::uint8_t read_keyboard_port();

// Called by step_effect at the top of every frame: true once the desktop has asked the program to
// end (its window closed, a signal to quit); such a request ends the run just as Esc does.
bool quit_requested();

// Called by the start-up checks: the value of environment variable `name`, or nullptr when the
// variable is not set.
const char* environment_variable(const char* name);

// Called by the start-up failures: writes `text` to standard output as it is and flushes it.
void write_standard_output(const char* text);

// Called when a map request fails: the offset of `code_address` from the executable's load
// address, stored in `offset`. Returns false, leaving `offset` alone, where the host has no load
// address to count from (a WebAssembly module).
bool code_offset(const void* code_address, std::uint32_t& offset);

// Called by finish_effect after set_text_mode and by the start-up failures: ends the process with
// exit code `code`, writing nothing.
[[noreturn]] void exit_process(int code);
