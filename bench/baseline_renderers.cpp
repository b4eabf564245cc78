/*
 * Draws one 320x200 frame by displacing each pixel's look-up into a light map by its slope, and
 * blackens pixels whose look-up falls outside. The two scalar functions work out and test each
 * index on its own; the x86-64 one takes sixteen indexes and their mask from sweep_step_avx2 and
 * fetches with hardware gathers. Pixels outside the loops, such as row 0, keep what the screen
 * held.
 */
#include "bench/baseline_renderers.h"

#include <algorithm>

#include "core/cpu_features.h"
#include "core/light_gather.h"

void render_sweep_baseline(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                           const SlopeMap& slopes_y, const RowOffsetTable& rows,
                           LightPosition position) {
  for (int y = 1; y <= 199; ++y) {
    for (int x = 1; x <= 319; ++x) {
      const int p = 320 * y + x;
      const int gx = slopes_x[p];
      const int gy = slopes_y[p];
      const int u = position.lx + x + gx;
      const int v = position.ly + y + gy;
      if (0 <= u && u <= 319 && 0 <= v && v <= 199) {
        // Both coordinates are tested because an index alone can hide a miss: u = 320 on row 10
        // would be 3520, column 0 of row 11.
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
    const std::int32_t k = offset + p + 321 * g;
    // Only the index is tested, and index 0 counts as outside: p = 321, offset 0 and g = -1 give k
    // = 0, so black.
    if (0 < k && k < 64000) {
      screen[p] = light[k];
    } else {
      screen[p] = 0;
    }
  }
}

#if BUMPFX_X86_64

BUMPFX_TARGET_AVX2 void render_sweep_hardware_gather(
    FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x, const SlopeMap& slopes_y,
    const RowOffsetTable&, LightPosition position) {
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  for (int y = 1; y < kScreenHeight; ++y) {
    for (int step = 1; step < kScreenWidth; step += 16) {
      // The last step would start at 305 and overrun the row, so it moves back to 304 and redraws
      // one pixel.
      const int x = std::min(step, kScreenWidth - 16);
      const int p = y * kScreenWidth + x;
      const auto [index, inside] = sweep_step_avx2(slopes_x, slopes_y, position, x, y);
      const __m128i mask =
          _mm_packs_epi16(_mm256_castsi256_si128(inside), _mm256_extracti128_si256(inside, 1));
      if (_mm_movemask_epi8(mask) == 0) {  // skips clipped steps as the real renderer does
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + p), _mm_setzero_si128());
        continue;
      }
      // Each gather reads four bytes at an index of at most 63999: the light map is followed by
      // the one spare byte only, so this runs only on the benchmark's padded copy of the map.
      const int* base = reinterpret_cast<const int*>(light);
      const __m256i first = _mm256_and_si256(
          _mm256_i32gather_epi32(base, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)), 1),
          low_byte);
      const __m256i last =
          _mm256_and_si256(_mm256_i32gather_epi32(
                               base, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)), 1),
                           low_byte);
      // The pack works within 128-bit halves, so 0xD8 swaps the middle quarters to restore pixel
      // order.
      const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, last), 0xD8);
      const __m128i bytes =
          _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + p), _mm_and_si128(mask, bytes));
    }
  }
}

#endif
