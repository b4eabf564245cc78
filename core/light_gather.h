// Vector helpers shared by the SIMD renderers (render_sweep in the core, bumpsoft's render_linear):
// sixteen light-map look-ups at once, with the indices computed in vector lanes and the bytes
// fetched by scalar loads, which beat hardware gathers on the processors we measured (bench/).
#pragma once

#include "compat.h"

#if BUMPFX_X86_64 || BUMPFX_ARM64
#include "screen_map.h"

constexpr int kLightStep = 16;  // pixels per store_light_step
#endif

#if BUMPFX_X86_64

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace light_gather_detail {

// pinsrw takes its word straight from memory: one load and one insert per pixel.
template <int kLane>
BUMPFX_ALWAYS_INLINE __m128i insert_light(__m128i words, const LightMap& light, std::uint64_t four_indices) {
  std::uint16_t pair;
  std::memcpy(&pair, light + static_cast<std::uint16_t>(four_indices >> (16 * (kLane % 4))), 2);
  return _mm_insert_epi16(words, pair, kLane);
}

template <int... kLanes>
BUMPFX_ALWAYS_INLINE __m128i gather_words(const LightMap& light, __m128i indices,
                                          std::integer_sequence<int, kLanes...>) {
  const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(indices));
  const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(indices, indices)));
  __m128i words = _mm_setzero_si128();
  ((words = insert_light<kLanes>(words, light, kLanes < 4 ? low : high)), ...);
  return words;
}

}  // namespace light_gather_detail

// The light bytes at the sixteen unsigned 16-bit indices in first8 and last8, in lane order.
// Each look-up loads two bytes, so every index must be at most 63999: the byte after it is then
// still inside the 64001-byte map. Callers turn clipped lanes into index 0 before calling.
BUMPFX_ALWAYS_INLINE __m128i gather_light(const LightMap& light, __m128i first8, __m128i last8) {
  const auto lanes = std::make_integer_sequence<int, 8>{};
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  const __m128i first = light_gather_detail::gather_words(light, first8, lanes);
  const __m128i last = light_gather_detail::gather_words(light, last8, lanes);
  return _mm_packus_epi16(_mm_and_si128(first, low_bytes), _mm_and_si128(last, low_bytes));
}

// The low and high eight signed bytes of a slope vector as 16-bit lanes.
inline __m128i sign_extend_low(__m128i bytes) { return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8); }
inline __m128i sign_extend_high(__m128i bytes) { return _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8); }

// Writes sixteen pixels at screen + p: the light at the lanes' indices where `inside` (one byte
// per pixel) is all ones, 0 elsewhere. Clipped lanes must carry index 0, so no look-up leaves
// the map; a step that is clipped throughout makes no look-up at all.
BUMPFX_ALWAYS_INLINE void store_light_step(FrameBuffer& screen, int p, const LightMap& light, __m128i inside,
                                           __m128i first8, __m128i last8) {
  const __m128i pixels = _mm_movemask_epi8(inside) == 0
                             ? _mm_setzero_si128()
                             : _mm_and_si128(inside, gather_light(light, first8, last8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + p), pixels);
}

#endif

#if BUMPFX_ARM64

#include <arm_neon.h>

#include <cstdint>

// Writes sixteen pixels at screen + p: the light at the lanes' 16-bit indices (first8, then
// last8) where `inside` (one byte per pixel) is all ones, 0 elsewhere. NEON has no gather, so
// the bytes come by scalar loads; clipped lanes must carry index 0, and a step clipped
// throughout makes no look-up at all.
BUMPFX_ALWAYS_INLINE void store_light_step_neon(FrameBuffer& screen, int p, const LightMap& light,
                                                uint8x16_t inside, uint16x8_t first8, uint16x8_t last8) {
  if (vmaxvq_u8(inside) == 0) {
    vst1q_u8(screen + p, vdupq_n_u8(0));
    return;
  }
  std::uint16_t indices[kLightStep];
  vst1q_u16(indices, first8);
  vst1q_u16(indices + 8, last8);
  std::uint8_t bytes[kLightStep];
  for (int lane = 0; lane < kLightStep; ++lane) bytes[lane] = light[indices[lane]];
  vst1q_u8(screen + p, vandq_u8(inside, vld1q_u8(bytes)));
}

#endif
