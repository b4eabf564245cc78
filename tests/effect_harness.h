// Helpers for running programs on the memory host: a reusable pool for map requests, so a test
// process can build programs many times, and whole-frame figures.
#pragma once

#include <cstdint>

#include "core/program_frame.h"
#include "core/screen_map.h"

// Map requests are served from a fixed pool, reused from its start after every reset; request
// number `fail_at` (1 is the first after the reset) fails as an exhausted heap would.
void reset_map_pool(int fail_at = 0);
int map_requests();

// Builds `program` into the memory host's graphics mode with the ramp loaded, ready for frame 0.
void start_in_memory(const EffectProgram& program);

// Draws frames until `frame` (0 is the first) has been drawn; earlier frames only move the light.
void draw_frame(const EffectProgram& program, long frame);

struct FrameFigures {
  long zeros;
  long sum;
};

// Count of 0 pixels and sum of pixel values over the index range [first, end).
FrameFigures figures(const FrameBuffer& screen, int first, int end);

inline std::uint8_t pixel(const FrameBuffer& screen, int x, int y) {
  return screen[y * kScreenWidth + x];
}
