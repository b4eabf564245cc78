// The vector implementations behind bumpsoft::render_linear, named so that tests can hold each
// one against render_linear_reference and benchmarks can time each one. render_linear picks AVX2
// when the CPU has it (core/render_sweep_fast.h tells), SSE2 on every other x86-64, and the
// reference loop elsewhere.
#pragma once

#include "programs/bumpsoft/bumpsoft.h"

#if defined(__x86_64__)

namespace bumpsoft {

// 16 pixels per step, K in 32-bit lanes; any x86-64.
void render_linear_sse2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                        std::int32_t offset);

// The same in 256-bit registers; call only when cpu_has_avx2().
void render_linear_avx2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                        std::int32_t offset);

}  // namespace bumpsoft

#endif
