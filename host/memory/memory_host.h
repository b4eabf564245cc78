// The display port in memory: a frame buffer and a palette that tests and bumpshot read back,
// key events scripted per keyboard-port read, and exit_process() turned into an exception that carries the
// exit code. Links in place of a window's host; nothing here waits or draws. The environment and
// standard output are the process's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/screen_map.h"
#include "picture/palette_dac.h"

namespace memory_host {

enum class Mode { kText, kGraphics };

// Thrown by exit_process(); catch it where the process would have ended.
struct Terminated {
  int code;
};

// Back to the state at process start: text mode, zero screen, black palette, no key events.
void reset();

// A key event (a scan code; Esc down is 1, Esc up 0x81) that arrives just before keyboard-port
// read number `port_read` (0 is the read at the top of the first frame, which tests for Esc).
// Events before one read apply in the order they were scripted; the port holds the last.
void script_key(long port_read, std::uint8_t scan_code);

Mode mode();
const char* program_name();        // as given to set_graphics_mode
const FrameBuffer& screen();
long port_reads();                 // keyboard port reads so far, one per frame loop's Esc test
long frames_presented();           // present_frame calls so far
std::uint8_t keyboard_port();      // the latest key event

// 256 entries of red, green, blue in 6-bit units, as written through the palette port.
using Palette = decltype(PaletteDac::components);
const Palette& palette();

// The arguments run_effect handed the port, the program's name first; none after a reset.
const std::vector<std::string>& arguments();

}  // namespace memory_host
