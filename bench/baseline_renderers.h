// Straightforward per-pixel transcriptions of the two frame renderers, kept only for the
// benchmarks as the yardstick the real renderers are measured against: every index from its
// multiplication, every range test as the rule states it, one branch per pixel.
#pragma once

#include <cstdint>

#include "core/compat.h"
#include "core/screen_map.h"
#include "core/sweep_light.h"

void render_sweep_baseline(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                           const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position);

void render_linear_baseline(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                            std::int32_t offset);

#if BUMPFX_X86_64
// render_sweep with AVX2 hardware gathers for the look-ups, to show what they cost next to the
// scalar loads the real renderer uses. Call only when cpu_has_avx2().
void render_sweep_hardware_gather(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                                  const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position);
#endif
