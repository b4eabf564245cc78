// The vector implementations behind render_sweep, named so that tests can hold each one against
// render_sweep_reference and benchmarks can time each one. render_sweep picks AVX2 when the CPU
// has it, SSE2 on every other x86-64, and the reference loop elsewhere.
#pragma once

#include "program_frame.h"

#if defined(__x86_64__)

// 16 pixels per step in 16-bit lanes; any x86-64.
void render_sweep_sse2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, const RowOffsetTable& rows,
                       LightPosition position);

// The same in 256-bit registers; call only when cpu_has_avx2().
void render_sweep_avx2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, const RowOffsetTable& rows,
                       LightPosition position);

// True when this CPU and its operating system run AVX2 code.
bool cpu_has_avx2();

#endif
