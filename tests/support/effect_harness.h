// Helpers for checking programs on the memory host: a program started there with its maps from
// the host's pool, frames drawn by number, whole-frame figures and a digest that pins every byte.
#pragma once

#include <cstdint>

#include "core/effect.h"
#include "core/screen_map.h"
#include "host/memory/memory_host.h"

// Builds `program` into the memory host's graphics mode with the ramp loaded, ready for frame 0:
// the memory host reset, its map pool in use, then the program's own start-up.
void start_in_memory(const EffectProgram& program);

// Draws frames until `frame` (0 is the first) has been drawn; earlier frames only move the light.
void draw_frame(const EffectProgram& program, long frame);

struct FrameFigures {
  long zeros;
  long sum;
};

// Count of 0 pixels and sum of pixel values over the index range [first, end).
FrameFigures figures(const FrameBuffer& screen, int first, int end);

// FNV-1a, 64 bits, of all 64000 bytes in order: any changed, moved or swapped byte changes it.
std::uint64_t frame_digest(const FrameBuffer& screen);

inline std::uint8_t pixel(const FrameBuffer& screen, int x, int y) { return screen[y * kScreenWidth + x]; }
