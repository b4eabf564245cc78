#include "render_sweep.h"

#include <algorithm>
#include <cstdint>

#include "cpu_features.h"
#include "light_gather.h"

void render_sweep_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                            const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position) {
  int row_base = kScreenWidth;  // advances by one row instead of multiplying
  for (int y = 1; y < kScreenHeight; ++y, row_base += kScreenWidth) {
    for (int x = 1; x < kScreenWidth; ++x) {
      const int p = row_base + x;
      const int gx = slopes_x[p];
      const int gy = slopes_y[p];
      const int u = position.lx + x + gx;
      const int v = position.ly + y + gy;
      const bool inside = u >= 0 && u < kScreenWidth && v >= 0 && v < kScreenHeight;
      // 320*v + u, the light map's own pixel (u, v): the same index as offset + p + 320*gy + gx
      screen[p] = inside ? light[row_offset(rows, v) + u] : 0;
    }
  }
}

#if BUMPFX_X86_64 || BUMPFX_ARM64
namespace {

constexpr int kLastStep = kScreenWidth - kLightStep;  // a row's last step overlaps the one before
constexpr int kLastColumn = kScreenWidth - 1;
constexpr int kLastRow = kScreenHeight - 1;

}  // namespace
#endif

#if BUMPFX_X86_64

namespace {

// All ones where the light-map column u and row v of a lane both lie inside the map.
inline __m128i inside_sse2(__m128i u, __m128i v) {
  const __m128i beyond = _mm_or_si128(_mm_subs_epu16(u, _mm_set1_epi16(kLastColumn)),
                                      _mm_subs_epu16(v, _mm_set1_epi16(kLastRow)));
  return _mm_cmpeq_epi16(beyond, _mm_setzero_si128());  // negative u or v is huge unsigned
}

// 320*v + u for the lanes inside, 0 for the others.
inline __m128i index_sse2(__m128i u, __m128i v, __m128i inside) {
  return _mm_and_si128(inside, _mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(kScreenWidth)), u));
}

// inside_sse2 and index_sse2 on sixteen lanes.
BUMPFX_TARGET_AVX2 inline __m256i inside_avx2(__m256i u, __m256i v) {
  const __m256i beyond = _mm256_or_si256(_mm256_subs_epu16(u, _mm256_set1_epi16(kLastColumn)),
                                         _mm256_subs_epu16(v, _mm256_set1_epi16(kLastRow)));
  return _mm256_cmpeq_epi16(beyond, _mm256_setzero_si256());
}

BUMPFX_TARGET_AVX2 inline __m256i index_avx2(__m256i u, __m256i v, __m256i inside) {
  return _mm256_and_si256(inside, _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(kScreenWidth)), u));
}

// The slopes of sixteen pixels from p on, widened to 16-bit lanes.
BUMPFX_TARGET_AVX2 inline __m256i slopes_avx2(const SlopeMap& slopes, int p) {
  return _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes + p)));
}

}  // namespace

void render_sweep_sse2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, const RowOffsetTable&, LightPosition position) {
  const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i eight = _mm_set1_epi16(8);
  for (int y = 1; y < kScreenHeight; ++y) {
    const __m128i row = _mm_set1_epi16(static_cast<short>(position.ly + y));
    for (int step = 1; step < kScreenWidth; step += kLightStep) {
      const int x = std::min(step, kLastStep);
      const int p = y * kScreenWidth + x;
      const __m128i gx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes_x + p));
      const __m128i gy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes_y + p));
      const __m128i column = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(position.lx + x)), lane);
      const __m128i u0 = _mm_add_epi16(column, sign_extend_low(gx));
      const __m128i u1 = _mm_add_epi16(_mm_add_epi16(column, eight), sign_extend_high(gx));
      const __m128i v0 = _mm_add_epi16(row, sign_extend_low(gy));
      const __m128i v1 = _mm_add_epi16(row, sign_extend_high(gy));
      const __m128i inside0 = inside_sse2(u0, v0);
      const __m128i inside1 = inside_sse2(u1, v1);
      store_light_step(screen, p, light, _mm_packs_epi16(inside0, inside1), index_sse2(u0, v0, inside0),
                       index_sse2(u1, v1, inside1));
    }
  }
}

BUMPFX_TARGET_AVX2 void render_sweep_avx2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                                          const SlopeMap& slopes_y, const RowOffsetTable&,
                                          LightPosition position) {
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (int y = 1; y < kScreenHeight; ++y) {
    const __m256i row = _mm256_set1_epi16(static_cast<short>(position.ly + y));
    for (int step = 1; step < kScreenWidth; step += kLightStep) {
      const int x = std::min(step, kLastStep);
      const int p = y * kScreenWidth + x;
      const __m256i column = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(position.lx + x)), lane);
      const __m256i u = _mm256_add_epi16(column, slopes_avx2(slopes_x, p));
      const __m256i v = _mm256_add_epi16(row, slopes_avx2(slopes_y, p));
      const __m256i inside = inside_avx2(u, v);
      const __m256i index = index_avx2(u, v, inside);
      store_light_step(screen, p, light,
                       _mm_packs_epi16(_mm256_castsi256_si128(inside), _mm256_extracti128_si256(inside, 1)),
                       _mm256_castsi256_si128(index), _mm256_extracti128_si256(index, 1));
    }
  }
}

void render_sweep(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x, const SlopeMap& slopes_y,
                  const RowOffsetTable& rows, LightPosition position) {
  static const bool avx2 = cpu_has_avx2();
  if (avx2) {
    render_sweep_avx2(screen, light, slopes_x, slopes_y, rows, position);
  } else {
    render_sweep_sse2(screen, light, slopes_x, slopes_y, rows, position);
  }
}

#elif BUMPFX_ARM64

namespace {

// The lanes are unsigned: their sums wrap by design, and signed lanes would overflow, which the
// compiler may assume never happens. The slopes widen signed, then are read as their bits.
inline uint16x8_t widen_low(int8x16_t slopes) { return vreinterpretq_u16_s16(vmovl_s8(vget_low_s8(slopes))); }
inline uint16x8_t widen_high(int8x16_t slopes) { return vreinterpretq_u16_s16(vmovl_high_s8(slopes)); }

// All ones where the light-map column u and row v of a lane both lie inside the map.
inline uint16x8_t inside_neon(uint16x8_t u, uint16x8_t v) {
  return vandq_u16(vcleq_u16(u, vdupq_n_u16(kLastColumn)),
                   vcleq_u16(v, vdupq_n_u16(kLastRow)));  // negative is huge
}

// 320*v + u for the lanes inside, 0 for the others.
inline uint16x8_t index_neon(uint16x8_t u, uint16x8_t v, uint16x8_t inside) {
  return vandq_u16(inside, vmlaq_n_u16(u, v, kScreenWidth));
}

}  // namespace

void render_sweep_neon(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, const RowOffsetTable&, LightPosition position) {
  static constexpr std::uint16_t kLanes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const uint16x8_t lane = vld1q_u16(kLanes);
  const uint16x8_t eight = vdupq_n_u16(8);
  for (int y = 1; y < kScreenHeight; ++y) {
    const uint16x8_t row = vdupq_n_u16(static_cast<std::uint16_t>(position.ly + y));
    for (int step = 1; step < kScreenWidth; step += kLightStep) {
      const int x = std::min(step, kLastStep);
      const int p = y * kScreenWidth + x;
      const int8x16_t gx = vld1q_s8(slopes_x + p);
      const int8x16_t gy = vld1q_s8(slopes_y + p);
      const uint16x8_t gx0 = widen_low(gx), gx1 = widen_high(gx);
      const uint16x8_t gy0 = widen_low(gy), gy1 = widen_high(gy);
      const uint16x8_t column0 = vaddq_u16(vdupq_n_u16(static_cast<std::uint16_t>(position.lx + x)), lane);
      const uint16x8_t column1 = vaddq_u16(column0, eight);
      const uint16x8_t u0 = vaddq_u16(column0, gx0), u1 = vaddq_u16(column1, gx1);
      const uint16x8_t v0 = vaddq_u16(row, gy0), v1 = vaddq_u16(row, gy1);
      const uint16x8_t inside0 = inside_neon(u0, v0);
      const uint16x8_t inside1 = inside_neon(u1, v1);
      store_light_step_neon(screen, p, light, vcombine_u8(vmovn_u16(inside0), vmovn_u16(inside1)),
                            index_neon(u0, v0, inside0), index_neon(u1, v1, inside1));
    }
  }
}

void render_sweep(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x, const SlopeMap& slopes_y,
                  const RowOffsetTable& rows, LightPosition position) {
  render_sweep_neon(screen, light, slopes_x, slopes_y, rows, position);
}

#else

// Without a vector twin for this architecture the plain loop is the renderer.
void render_sweep(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x, const SlopeMap& slopes_y,
                  const RowOffsetTable& rows, LightPosition position) {
  render_sweep_reference(screen, light, slopes_x, slopes_y, rows, position);
}

#endif
