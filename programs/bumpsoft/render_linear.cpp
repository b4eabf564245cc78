#include "programs/bumpsoft/render_linear.h"

#include "core/cpu_features.h"

#if BUMPFX_X86_64
#include <immintrin.h>
#elif BUMPFX_ARM64
#include <arm_neon.h>
#endif

#if BUMPFX_X86_64 || BUMPFX_ARM64
#include <algorithm>

#include "core/light_gather.h"
#endif

namespace bumpsoft {

void render_linear_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                             std::int32_t offset) {
  for (int p = kFirstPixel; p < kEndPixel; ++p) {
    const std::int32_t k = offset + p + kDiagonal * slopes[p];
    screen[p] = (k > 0 && k < kScreenPixels) ? light[k] : 0;  // K = 0 is black too
  }
}

}  // namespace bumpsoft

#if BUMPFX_X86_64

namespace bumpsoft {
namespace {

constexpr int kLastStep = kEndPixel - kLightStep;  // the last step overlaps the one before

// K - 32768 saturated to 16 bits keeps every K from 1 to 63999 exact (-32767 to 31231); all
// others land outside that span, K of 0 and below on -32768.
constexpr int kBias = 32768;
constexpr short kFirstInside = 1 - kBias;
constexpr short kLastInside = kScreenPixels - 1 - kBias;

// All ones where the biased index lies inside the map.
inline __m128i inside_sse2(__m128i biased) {
  return _mm_and_si128(_mm_cmpgt_epi16(biased, _mm_set1_epi16(kFirstInside - 1)),
                       _mm_cmplt_epi16(biased, _mm_set1_epi16(kLastInside + 1)));
}

inline __m128i index_sse2(__m128i biased, __m128i inside) {
  return _mm_and_si128(inside, _mm_xor_si128(biased, _mm_set1_epi16(static_cast<short>(0x8000))));
}

// 321 * slope for four 16-bit slopes, in 32-bit lanes: madd pairs each slope with 321 and its
// zero neighbour with 0.
inline __m128i diagonal_shift_low(__m128i slopes16) {
  return _mm_madd_epi16(_mm_unpacklo_epi16(slopes16, _mm_setzero_si128()), _mm_set1_epi32(kDiagonal));
}

inline __m128i diagonal_shift_high(__m128i slopes16) {
  return _mm_madd_epi16(_mm_unpackhi_epi16(slopes16, _mm_setzero_si128()), _mm_set1_epi32(kDiagonal));
}

// Sixteen equal slopes read sixteen consecutive light bytes: when all of them lie inside the map
// one load does every look-up, when none does the step is black. Most of bumpsoft's screen is
// flat ground, made of such steps; the rest take the general path.
BUMPFX_ALWAYS_INLINE bool store_flat_step(FrameBuffer& screen, int p, const LightMap& light,
                                          const SlopeMap& slopes, __m128i step_slopes, std::int32_t offset) {
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(step_slopes, _mm_set1_epi8(slopes[p]))) != 0xFFFF) return false;
  const std::int32_t first = offset + p + kDiagonal * slopes[p];
  const std::int32_t last = first + kLightStep - 1;
  __m128i pixels;
  if (first >= 1 && last <= kScreenPixels - 1) {
    pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + first));
  } else if (last < 1 || first > kScreenPixels - 1) {
    pixels = _mm_setzero_si128();
  } else {
    return false;  // across an end of the map
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + p), pixels);
  return true;
}

}  // namespace

void render_linear_sse2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset) {
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i four = _mm_set1_epi32(4);
  for (int step = kFirstPixel; step < kEndPixel; step += kLightStep) {
    const int p = std::min(step, kLastStep);
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes + p));
    if (store_flat_step(screen, p, light, slopes, g, offset)) continue;
    const __m128i g0 = sign_extend_low(g);
    const __m128i g1 = sign_extend_high(g);
    const __m128i k0 = _mm_add_epi32(_mm_set1_epi32(offset + p - kBias), lane);
    const __m128i k1 = _mm_add_epi32(k0, four);
    const __m128i k2 = _mm_add_epi32(k1, four);
    const __m128i k3 = _mm_add_epi32(k2, four);
    const __m128i biased0 = _mm_packs_epi32(_mm_add_epi32(k0, diagonal_shift_low(g0)),
                                            _mm_add_epi32(k1, diagonal_shift_high(g0)));
    const __m128i biased1 = _mm_packs_epi32(_mm_add_epi32(k2, diagonal_shift_low(g1)),
                                            _mm_add_epi32(k3, diagonal_shift_high(g1)));
    const __m128i inside0 = inside_sse2(biased0);
    const __m128i inside1 = inside_sse2(biased1);
    store_light_step(screen, p, light, _mm_packs_epi16(inside0, inside1), index_sse2(biased0, inside0),
                     index_sse2(biased1, inside1));
  }
}

BUMPFX_TARGET_AVX2 void render_linear_avx2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                                           std::int32_t offset) {
  // unpacklo/hi work within each 128-bit half, so the 32-bit lanes hold pixels 0-3 and 8-11,
  // then 4-7 and 12-15; packs puts them back in order.
  const __m256i lanes_low = _mm256_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11);
  const __m256i lanes_high = _mm256_setr_epi32(4, 5, 6, 7, 12, 13, 14, 15);
  const __m256i diagonal = _mm256_set1_epi32(kDiagonal);
  const __m256i first_inside = _mm256_set1_epi16(kFirstInside - 1);
  const __m256i last_inside = _mm256_set1_epi16(kLastInside + 1);
  for (int step = kFirstPixel; step < kEndPixel; step += kLightStep) {
    const int p = std::min(step, kLastStep);
    const __m128i step_slopes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes + p));
    if (store_flat_step(screen, p, light, slopes, step_slopes, offset)) continue;
    const __m256i g = _mm256_cvtepi8_epi16(step_slopes);
    const __m256i base = _mm256_set1_epi32(offset + p - kBias);
    const __m256i shift_low = _mm256_madd_epi16(_mm256_unpacklo_epi16(g, _mm256_setzero_si256()), diagonal);
    const __m256i shift_high = _mm256_madd_epi16(_mm256_unpackhi_epi16(g, _mm256_setzero_si256()), diagonal);
    const __m256i biased = _mm256_packs_epi32(_mm256_add_epi32(_mm256_add_epi32(base, lanes_low), shift_low),
                                              _mm256_add_epi32(_mm256_add_epi32(base, lanes_high), shift_high));
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi16(biased, first_inside),
                                            _mm256_cmpgt_epi16(last_inside, biased));
    const __m256i index = _mm256_and_si256(inside, _mm256_xor_si256(biased, _mm256_set1_epi16(
                                                                                static_cast<short>(0x8000))));
    store_light_step(screen, p, light,
                     _mm_packs_epi16(_mm256_castsi256_si128(inside), _mm256_extracti128_si256(inside, 1)),
                     _mm256_castsi256_si128(index), _mm256_extracti128_si256(index, 1));
  }
}

void render_linear(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset) {
  static const bool avx2 = cpu_has_avx2();
  if (avx2) {
    render_linear_avx2(screen, light, slopes, offset);
  } else {
    render_linear_sse2(screen, light, slopes, offset);
  }
}

}  // namespace bumpsoft

#elif BUMPFX_ARM64

namespace bumpsoft {
namespace {

constexpr int kLastStep = kEndPixel - kLightStep;  // the last step overlaps the one before

// Sixteen equal slopes read sixteen consecutive light bytes: when all of them lie inside the map
// one load does every look-up, when none does the step is black. Most of bumpsoft's screen is
// flat ground, made of such steps; the rest take the general path.
BUMPFX_ALWAYS_INLINE bool store_flat_step_neon(FrameBuffer& screen, int p, const LightMap& light,
                                               const SlopeMap& slopes, int8x16_t step_slopes,
                                               std::int32_t offset) {
  if (vminvq_u8(vceqq_s8(step_slopes, vdupq_n_s8(slopes[p]))) != 0xFF) return false;
  const std::int32_t first = offset + p + kDiagonal * slopes[p];
  const std::int32_t last = first + kLightStep - 1;
  if (first >= 1 && last <= kScreenPixels - 1) {
    vst1q_u8(screen + p, vld1q_u8(light + first));
  } else if (last < 1 || first > kScreenPixels - 1) {
    vst1q_u8(screen + p, vdupq_n_u8(0));
  } else {
    return false;  // across an end of the map
  }
  return true;
}

// All ones where 0 < K < 64000.
inline uint32x4_t inside_neon(int32x4_t k) {
  return vandq_u32(vcgtq_s32(k, vdupq_n_s32(0)), vcltq_s32(k, vdupq_n_s32(kScreenPixels)));
}

// K for four pixels from `first` on, with their four 16-bit slopes.
inline int32x4_t index_neon(int32x4_t first, int16x4_t slopes16) {
  return vmlal_n_s16(first, slopes16, kDiagonal);
}

// Eight pixels' K (four and four) as 16-bit indices, 0 where outside: inside, K fits in 16 bits.
inline uint16x8_t narrow_index(int32x4_t k0, uint32x4_t inside0, int32x4_t k1, uint32x4_t inside1) {
  return vcombine_u16(vmovn_u32(vandq_u32(inside0, vreinterpretq_u32_s32(k0))),
                      vmovn_u32(vandq_u32(inside1, vreinterpretq_u32_s32(k1))));
}

}  // namespace

void render_linear_neon(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset) {
  static constexpr std::int32_t kLanes[4] = {0, 1, 2, 3};
  const int32x4_t lane = vld1q_s32(kLanes);
  const int32x4_t four = vdupq_n_s32(4);
  for (int step = kFirstPixel; step < kEndPixel; step += kLightStep) {
    const int p = std::min(step, kLastStep);
    const int8x16_t g = vld1q_s8(slopes + p);
    if (store_flat_step_neon(screen, p, light, slopes, g, offset)) continue;
    const int16x8_t g0 = vmovl_s8(vget_low_s8(g)), g1 = vmovl_high_s8(g);
    const int32x4_t first0 = vaddq_s32(vdupq_n_s32(offset + p), lane);
    const int32x4_t first1 = vaddq_s32(first0, four);
    const int32x4_t first2 = vaddq_s32(first1, four);
    const int32x4_t first3 = vaddq_s32(first2, four);
    const int32x4_t k0 = index_neon(first0, vget_low_s16(g0));
    const int32x4_t k1 = index_neon(first1, vget_high_s16(g0));
    const int32x4_t k2 = index_neon(first2, vget_low_s16(g1));
    const int32x4_t k3 = index_neon(first3, vget_high_s16(g1));
    const uint32x4_t inside0 = inside_neon(k0), inside1 = inside_neon(k1);
    const uint32x4_t inside2 = inside_neon(k2), inside3 = inside_neon(k3);
    const uint8x16_t inside = vcombine_u8(vmovn_u16(vcombine_u16(vmovn_u32(inside0), vmovn_u32(inside1))),
                                          vmovn_u16(vcombine_u16(vmovn_u32(inside2), vmovn_u32(inside3))));
    store_light_step_neon(screen, p, light, inside, narrow_index(k0, inside0, k1, inside1),
                          narrow_index(k2, inside2, k3, inside3));
  }
}

void render_linear(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset) {
  render_linear_neon(screen, light, slopes, offset);
}

}  // namespace bumpsoft

#else

namespace bumpsoft {

// Without a vector twin for this architecture the plain loop is the renderer.
void render_linear(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes, std::int32_t offset) {
  render_linear_reference(screen, light, slopes, offset);
}

}  // namespace bumpsoft

#endif
