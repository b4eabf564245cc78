// The renderer of bumpxy and bumpdiag: every pixel of rows 1 to 199, columns 1 to 319 shows the
// light map at its own position shifted by the light and by its two slopes, or 0 where that
// column or row lies outside the map. The plain loop is the reference; the vector twins beside
// it must give its bytes exactly, and render_sweep runs the fastest one this processor has.
#pragma once

#include "compat.h"
#include "screen_map.h"
#include "sweep_light.h"

#if BUMPFX_X86_64
#include <immintrin.h>
#endif

// Draws one frame; row 0 and column 0 are not written. Called by the sweep programs' frame step.
void render_sweep(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                  const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position);

// The same frame, one pixel at a time: the plain loop every faster implementation must match.
void render_sweep_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                            const SlopeMap& slopes_y, const RowOffsetTable& rows,
                            LightPosition position);

#if BUMPFX_X86_64

// The twins compute the reference's index, 320*v + u, with a multiply in 16-bit lanes instead of
// the row table: it wraps there, but only matters where the pixel is inside, and there it is at
// most 63999.

// 16 pixels per step in 128-bit registers; any x86-64.
void render_sweep_sse2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, LightPosition position);

// The same in 256-bit registers; call only when cpu_has_avx2().
void render_sweep_avx2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, LightPosition position);

// Sixteen pixels of one step, from p = 320*y + x on, in 16-bit lanes: the light-map index each
// reads (0 where clipped) and all ones in the lanes whose column and row lie inside the map.
// Shared by render_sweep_avx2 and the benchmark that tries hardware gathers instead.
struct SweepStepAvx2 {
  __m256i index;
  __m256i inside;
};

BUMPFX_TARGET_AVX2 BUMPFX_ALWAYS_INLINE SweepStepAvx2 sweep_step_avx2(const SlopeMap& slopes_x,
                                                                     const SlopeMap& slopes_y,
                                                                     LightPosition position, int x,
                                                                     int y) {
  const int p = y * kScreenWidth + x;
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i gx =
      _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes_x + p)));
  const __m256i gy =
      _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes_y + p)));
  const __m256i u = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(position.lx + x)), lane), gx);
  const __m256i v = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(position.ly + y)), gy);
  const __m256i beyond = _mm256_or_si256(_mm256_subs_epu16(u, _mm256_set1_epi16(kScreenWidth - 1)),
                                         _mm256_subs_epu16(v, _mm256_set1_epi16(kScreenHeight - 1)));
  const __m256i inside = _mm256_cmpeq_epi16(beyond, _mm256_setzero_si256());  // negative is huge
  const __m256i index = _mm256_and_si256(
      inside, _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(kScreenWidth)), u));
  return {index, inside};
}

#endif

#if BUMPFX_ARM64

// 16 pixels per step in NEON registers, the index in 16-bit lanes as in the x86-64 twins; any arm64.
void render_sweep_neon(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, LightPosition position);

#endif
