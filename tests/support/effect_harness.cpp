/*
 * Starts programs on the memory host and reduces their frames to numbers a test can compare.
 */
#include "tests/support/effect_harness.h"

#include "core/display_port.h"

void start_in_memory(const EffectProgram& program) {
  memory_host::reset();
  memory_host::use_map_pool();
  start_effect(program);
}

void draw_frame(const EffectProgram& program, long frame) {
  // Skips count from where the program stands: after a fresh start, frame 3 means three skips and
  // one draw; a later call counts on from there.
  for (long i = 0; i < frame; ++i) program.skip_frame();
  program.frame(frame_buffer());
}

FrameFigures figures(const FrameBuffer& screen, int first, int end) {
  FrameFigures result{0, 0};
  for (int p = first; p < end; ++p) {
    result.zeros += screen[p] == 0;
    result.sum += screen[p];
  }
  return result;
}

std::uint64_t frame_digest(const FrameBuffer& screen) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // the FNV-1a offset basis and prime
  for (const std::uint8_t byte : screen) hash = (hash ^ byte) * 0x100000001b3u;
  return hash;
}
