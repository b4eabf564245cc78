// The null host: the display port with nothing shown and no input, one second of frames and then
// done, as fast as they can be drawn. What a new host starts from, built and run by the tests so
// that the seam stays one file and one CMake function.
#include <cstdio>
#include <cstdlib>

#include "core/display_port.h"

namespace {
FrameBuffer screen;
long frames = 0;
}  // namespace

void read_command_line(int, char**) {}
void* allocate_map(std::size_t bytes) { return std::malloc(bytes); }
void set_graphics_mode(const char*) {}
void palette_begin(std::uint8_t) {}
void palette_write(std::uint8_t) {}
FrameBuffer& frame_buffer() { return screen; }
void present_frame() { ++frames; }
void set_text_mode() {}
std::uint8_t read_keyboard_port() { return 0; }
bool quit_requested() { return frames >= 70; }  // one second of frames, then done
const char* environment_variable(const char* name) { return std::getenv(name); }
void write_standard_output(const char* text) { std::fputs(text, stdout); }
bool code_offset(const void*, std::uint32_t&) { return false; }
void exit_process(int code) { std::exit(code); }
