/*
 * Keeps the state of the display port in static variables: the port functions at the end change
 * it, and the functions of memory_host set it up or read it back. It outlives a program's run, so
 * reset() comes first, then use_map_pool() and script_key(), whose settings it would clear, and
 * then the program. Each keyboard read advances the count that decides which scripted events have
 * arrived.
 */
#include "host/memory/memory_host.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/display_port.h"

namespace memory_host {
namespace {

struct KeyEvent {
  long port_read;  // arrives just before this read
  std::uint8_t scan_code;
};

Mode current_mode = Mode::kText;
const char* current_name = "";
FrameBuffer screen_bytes;
PaletteDac dac;
std::uint8_t port = 0;
long reads = 0;
long presents = 0;
std::vector<KeyEvent> script;
std::size_t next_event = 0;
std::vector<std::string> command_line;

constexpr int kPoolMaps = 4;
// Neither reset() nor use_map_pool() zeroes these, so a reused buffer still holds the last
// program's bytes.
alignas(16) std::array<std::uint8_t, kMapBytes> pool[kPoolMaps];
bool pooled = false;
int requests = 0;
int failing_request = 0;

}  // namespace

void reset() {
  current_mode = Mode::kText;
  current_name = "";
  std::memset(screen_bytes, 0, sizeof screen_bytes);
  reset_dac(dac);
  port = 0;
  reads = 0;
  presents = 0;
  script.clear();
  next_event = 0;
  command_line.clear();
  pooled = false;
  requests = 0;
  failing_request = 0;
}

// Restarting the count hands out pool[0] again, so maps served earlier must no longer be in use.
void use_map_pool(int fail_at) {
  pooled = true;
  requests = 0;
  failing_request = fail_at;
}

void script_key(long port_read, std::uint8_t scan_code) {
  // Keep the script ordered by port read, stable for events before the same read.
  auto at = script.end();
  while (at != script.begin() && (at - 1)->port_read > port_read) --at;
  script.insert(at, KeyEvent{port_read, scan_code});
}

Mode mode() { return current_mode; }
const char* program_name() { return current_name; }
const FrameBuffer& screen() { return screen_bytes; }
long port_reads() { return reads; }
long frames_presented() { return presents; }
std::uint8_t keyboard_port() { return port; }
const Palette6& palette() { return dac.components; }
const std::vector<std::string>& arguments() { return command_line; }
int map_requests() { return requests; }

}  // namespace memory_host

using namespace memory_host;

// The script, the read count and the pool stay as they are, so what was set up before the start
// still holds.
void set_graphics_mode(const char* name) {
  current_mode = Mode::kGraphics;
  current_name = name;
  std::memset(screen_bytes, 0, sizeof screen_bytes);
  reset_dac(dac);
}

void palette_begin(std::uint8_t index) { dac_begin(dac, index); }

void palette_write(std::uint8_t value) { dac_write(dac, value); }

FrameBuffer& frame_buffer() { return screen_bytes; }

void* allocate_map(std::size_t bytes) {
  ++requests;
  if (!pooled) return std::malloc(bytes);
  // With fail_at 2, the first request gets pool[0], the second null and the third pool[2].
  if (requests == failing_request || requests > kPoolMaps || bytes > kMapBytes) return nullptr;
  return pool[requests - 1].data();
}

// The effect takes no switches of its own; the arguments are only kept for the tests to read.
void read_command_line(int count, char** arguments) { command_line.assign(arguments, arguments + count); }

void present_frame() { ++presents; }

void set_text_mode() { current_mode = Mode::kText; }

// The events scripted up to this read arrive first, in order.
std::uint8_t read_keyboard_port() {
  // Compared before the count goes up, so events for read 0 reach the first call; given 1 and then
  // 0x81 there, it returns 0x81.
  while (next_event < script.size() && script[next_event].port_read <= reads) {
    port = script[next_event].scan_code;
    ++next_event;
  }
  ++reads;
  return port;
}

bool quit_requested() { return false; }

void exit_process(int code) { throw Terminated{code}; }
