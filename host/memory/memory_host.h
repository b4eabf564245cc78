// The display port in memory: a frame buffer and a palette that tests and bumpshot read back,
// key events scripted per keyboard-port read, maps from the heap or from a pool that can be made
// to fail, and exit_process() turned into an exception that carries the exit code. Links in place
// of a window's host; nothing here waits or draws. The environment and standard output are the
// process's own.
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

// Back to the state at process start: text mode, zero screen, black palette, no key events, maps
// from the heap.
void reset();

// A key event (a scan code; Esc down is 1, Esc up 0x81) that arrives just before keyboard-port
// read number `port_read` (0 is the read at the top of the first frame, which tests for Esc).
// Events before one read apply in the order they were scripted; the port holds the last.
void script_key(long port_read, std::uint8_t scan_code);

Mode mode();
const char* program_name();  // as given to set_graphics_mode
const FrameBuffer& screen();
long port_reads();             // keyboard port reads so far, one per frame loop's Esc test
long frames_presented();       // present_frame calls so far
std::uint8_t keyboard_port();  // the latest key event

// The palette as written through the palette port.
const Palette6& palette();

// From here until the next reset, maps come from a fixed pool of four (the most a program asks
// for) served from its start, so that one process (a test binary, a benchmark) can build programs
// many times without the heap growing. Request number `fail_at` (1 is the first, 0 for none)
// fails as an exhausted heap would, and so does a fifth.
void use_map_pool(int fail_at = 0);

// Map requests since the last reset or use_map_pool, the failing one included.
int map_requests();

// The arguments run_effect handed the port, the program's name first; none after a reset.
const std::vector<std::string>& arguments();

}  // namespace memory_host
