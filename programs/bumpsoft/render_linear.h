// bumpsoft's renderer: each pixel of the linear range from pixel (1, 1) to pixel (319, 198) shows
// the light map at its own index shifted by the light and by 321 times its slope, a row and a
// column at once, or 0 where that index leaves the map. The plain loop is the reference; the
// vector twins beside it must give its bytes exactly, and render_linear runs the fastest one
// this processor has.
#pragma once

#include <cstdint>

#include "core/compat.h"
#include "core/screen_map.h"

namespace bumpsoft {

// The drawing area, pixel (1, 1) up to pixel (319, 198), and the index step of one slope unit.
constexpr int kFirstPixel = kScreenWidth + 1;
constexpr int kEndPixel = kScreenPixels - kScreenWidth;
constexpr int kDiagonal = kScreenWidth + 1;

// For p from 321 to 63679: K = offset + p + 321 * slope; the pixel shows light[K] when
// 0 < K < 64000, otherwise 0. Nothing outside that range of the screen is written.
void render_linear(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset);

// The same frame, one pixel at a time: the plain loop every faster implementation must match.
void render_linear_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                             std::int32_t offset);

#if BUMPFX_X86_64

// 16 pixels per step, K in 32-bit lanes; any x86-64.
void render_linear_sse2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset);

// The same in 256-bit registers; call only when cpu_has_avx2().
void render_linear_avx2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset);

#endif

#if BUMPFX_ARM64

// 16 pixels per step in NEON registers, K in 32-bit lanes; any arm64.
void render_linear_neon(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset);

#endif

}  // namespace bumpsoft
