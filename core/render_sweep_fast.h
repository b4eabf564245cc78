// The vector implementations behind render_sweep, named so that tests can hold each one against
// render_sweep_reference and benchmarks can time each one. render_sweep picks AVX2 when the CPU
// has it, SSE2 on every other x86-64, and the reference loop elsewhere.
#pragma once

#include "program_frame.h"

#if defined(__x86_64__)

#include <immintrin.h>

// Sixteen pixels of one step, from p = 320*y + x on, in 16-bit lanes: the light-map index each
// reads (0 where clipped) and all ones in the lanes whose column and row lie inside the map.
struct SweepStepAvx2 {
  __m256i index;
  __m256i inside;
};

// 320*v + u wraps in 16 bits, but only where the lane is inside, and there it is at most 63999.
__attribute__((target("avx2"), always_inline)) inline SweepStepAvx2 sweep_step_avx2(
    const SlopeMap& slopes_x, const SlopeMap& slopes_y, LightPosition position, int x, int y) {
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
