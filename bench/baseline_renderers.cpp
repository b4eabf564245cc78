/*
 * Draws whole frames from a light map and slope maps, one pixel at a time in the first two
 * renderers and sixteen at a time in the AVX2 one. Each pixel's slopes shift the place where the
 * light map is read, and a place outside the map gives 0. The sweep renderers clip column and row
 * separately, while the linear one clips a single flat index. The AVX2 renderer takes its indices
 * and clip mask from a helper, then gathers the light bytes and masks them. No state is kept
 * between calls.
 */
#include "bench/baseline_renderers.h"

#include <algorithm>

#if BUMPFX_X86_64
#include <immintrin.h>
#endif

#include "core/cpu_features.h"

void render_sweep_baseline(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                           const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position) {
  // Row 0 and column 0 are not drawn, so the screen keeps whatever bytes it had there.
  for (int y = 1; y <= 199; ++y) {
    for (int x = 1; x <= 319; ++x) {
      const int p = 320 * y + x;
      const int gx = slopes_x[p];
      const int gy = slopes_y[p];
      const int u = position.lx + x + gx;
      const int v = position.ly + y + gy;
      // Column and row are tested apart because the flat index cannot show a column overflow: u =
      // 320 with v = 5 would give 1920, the first pixel of row 6.
      if (0 <= u && u <= 319 && 0 <= v && v <= 199) {
        // The test above uses lx and ly but the look-up uses offset, so the caller must keep
        // offset equal to lx + 320 * ly.
        screen[p] = light[position.offset + p + row_offset(rows, gy) + gx];
      } else {
        screen[p] = 0;
      }
    }
  }
}

void render_linear_baseline(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                            std::int32_t offset) {
  for (int p = 321; p <= 63679; ++p) {
    const int g = slopes[p];
    // One factor moves the look-up down and right together: with offset 0, p = 1000 (row 3, column
    // 40) and g = 2 give 1642, which is row 5, column 42.
    const std::int32_t k = offset + p + 321 * g;
    // There is no column test, so a shift past the right edge reads on into the next row. Index 0
    // counts as outside.
    if (0 < k && k < 64000) {
      screen[p] = light[k];
    } else {
      screen[p] = 0;
    }
  }
}

#if BUMPFX_X86_64

namespace {

// Sixteen pixels of one sweep step, from p = 320*y + x on, in 16-bit lanes, as render_sweep_avx2
// computes them: the light-map index each reads (0 where clipped) and all ones in the lanes whose
// column and row lie inside the map.
struct SweepStepAvx2 {
  __m256i index;
  __m256i inside;
};

BUMPFX_TARGET_AVX2 BUMPFX_ALWAYS_INLINE SweepStepAvx2 sweep_step_avx2(const SlopeMap& slopes_x,
                                                                      const SlopeMap& slopes_y,
                                                                      LightPosition position, int x, int y) {
  const int p = y * kScreenWidth + x;
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i gx = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes_x + p)));
  const __m256i gy = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes_y + p)));
  const __m256i u = _mm256_add_epi16(_mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(position.lx + x)),
                                                      lane),
                                     gx);
  const __m256i v = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(position.ly + y)), gy);
  // The saturating subtraction leaves 0 only for values in range: 319 gives 0, 320 gives 1, and
  // -1, seen as 65535, gives 65216.
  const __m256i beyond = _mm256_or_si256(_mm256_subs_epu16(u, _mm256_set1_epi16(kScreenWidth - 1)),
                                         _mm256_subs_epu16(v, _mm256_set1_epi16(kScreenHeight - 1)));
  const __m256i inside = _mm256_cmpeq_epi16(beyond, _mm256_setzero_si256());  // negative is huge
  // The largest index inside, 199 * 320 + 319 = 63999, fits 16 bits only as unsigned, so users
  // must widen it without sign.
  const __m256i index = _mm256_and_si256(inside,
                                         _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(kScreenWidth)),
                                                          u));
  return {index, inside};
}

}  // namespace

BUMPFX_TARGET_AVX2 void render_sweep_hardware_gather(FrameBuffer& screen, const LightMap& light,
                                                     const SlopeMap& slopes_x, const SlopeMap& slopes_y,
                                                     const RowOffsetTable&, LightPosition position) {
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  for (int y = 1; y < kScreenHeight; ++y) {
    for (int step = 1; step < kScreenWidth; step += 16) {
      // The last step starts at 304 instead of 305, which would spill into the next row; column
      // 304 is simply drawn twice with the same value.
      const int x = std::min(step, kScreenWidth - 16);
      const int p = y * kScreenWidth + x;
      const auto [index, inside] = sweep_step_avx2(slopes_x, slopes_y, position, x, y);
      const __m128i mask = _mm_packs_epi16(_mm256_castsi256_si128(inside), _mm256_extracti128_si256(inside, 1));
      if (_mm_movemask_epi8(mask) == 0) {  // skips clipped steps as the real renderer does
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + p), _mm_setzero_si128());
        continue;
      }
      // Each gather reads four bytes at an index of at most 63999: the light map is followed by
      // the one spare byte only, so this runs only on the benchmark's padded copy of the map.
      const int* base = reinterpret_cast<const int*>(light);
      // Only the lowest of the four gathered bytes belongs to the pixel. Clipped lanes read index
      // 0 here and are cleared by the mask at the store.
      const __m256i first =
          _mm256_and_si256(_mm256_i32gather_epi32(base, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)), 1),
                           low_byte);
      const __m256i last =
          _mm256_and_si256(_mm256_i32gather_epi32(base, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)),
                                                  1),
                           low_byte);
      // The pack works within 128-bit halves and leaves the quarters in the order 0-3, 8-11, 4-7,
      // 12-15; 0xD8 swaps the middle two back.
      const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, last), 0xD8);
      const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + p), _mm_and_si128(mask, bytes));
    }
  }
}

#endif
