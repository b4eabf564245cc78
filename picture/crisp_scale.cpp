#include "picture/crisp_scale.h"

#include <algorithm>
#include <cstring>

#include "core/compat.h"
#include "picture/pixel_mix.h"
#include "picture/layout.h"

#if BUMPFX_X86_64
#include <emmintrin.h>
#endif

std::vector<ScaleTap> scale_taps(int output_size, int screen_size, int factor) {
  const long prescaled = static_cast<long>(screen_size) * factor;
  std::vector<ScaleTap> taps(output_size);
  for (int i = 0; i < output_size; ++i) {
    // Centre of output pixel i in prescaled texels, minus half a texel: (2i + 1) * P / (2 * out) - 1/2.
    const long twice_out = 2L * output_size;
    const long position = (2L * i + 1) * prescaled - output_size;  // in units of 1 / twice_out
    const long texel = position < 0 ? 0 : position / twice_out;
    const long fraction = position < 0 ? 0 : position % twice_out;
    const int first = static_cast<int>(texel / factor);
    const int second = static_cast<int>(std::min(texel + 1, prescaled - 1) / factor);
    const int weight = first == second ? 0 : static_cast<int>((fraction * 256 + output_size) / twice_out);
    taps[i] = {first, second, weight};
  }
  return taps;
}

void prepare_crisp_scale(CrispScale& scale, int width, int height) {
  const int factor = prescale_factor(width);
  scale.width = width;
  scale.height = height;
  scale.columns = scale_taps(width, kScreenWidth, factor);
  scale.rows = scale_taps(height, kScreenHeight, factor);
  scale.edge_columns.clear();
  for (int x = 0; x < width; ++x)
    if (scale.columns[x].weight != 0) scale.edge_columns.push_back(x);
  scale.wide_rows.clear();  // crisp_scale sizes it at its first run; the streaming scale needs none
  scale.column_runs.clear();
  for (int x = 0; x < width; ++x) {
    const auto screen_column = static_cast<std::uint16_t>(scale.columns[x].first);
    if (!scale.column_runs.empty() && scale.column_runs.back().screen_column == screen_column) {
      ++scale.column_runs.back().length;
    } else {
      scale.column_runs.push_back({screen_column, static_cast<std::uint16_t>(x), 1});
    }
  }
  scale.row_stride = width + 4;  // a run is filled four pixels at a time
  scale.row_pair.assign(2 * static_cast<std::size_t>(scale.row_stride), 0);
  scale.row_pair_holds[0] = scale.row_pair_holds[1] = -1;
}

void crisp_scale(CrispScale& scale, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                 std::uint8_t* pixels, int pitch) {
  const int width = scale.width;
  scale.wide_rows.resize(static_cast<std::size_t>(width) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* source = screen + y * kScreenWidth;
    std::uint32_t* wide = scale.wide_rows.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) wide[x] = colours[source[scale.columns[x].first]];
    for (const int x : scale.edge_columns) {  // the few columns on a pixel edge
      const ScaleTap tap = scale.columns[x];
      wide[x] = mix(wide[x], colours[source[tap.second]], tap.weight);
    }
  }
  const int row_bytes = width * 4;
  for (int y = 0; y < scale.height; ++y) {
    const ScaleTap tap = scale.rows[y];
    const auto* first = reinterpret_cast<const std::uint8_t*>(scale.wide_rows.data() +
                                                              static_cast<std::size_t>(tap.first) * width);
    const auto* second = reinterpret_cast<const std::uint8_t*>(scale.wide_rows.data() +
                                                               static_cast<std::size_t>(tap.second) * width);
    std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    if (tap.weight == 0) {
      std::memcpy(out, first, row_bytes);  // inside a screen row: a plain copy
    } else {
      mix_rows(out, first, second, row_bytes, tap.weight);
    }
  }
}

namespace {

// A row of a picture exactly `Factor` times the screen's width: every pixel repeated, with a
// repeat count the compiler knows, so the repeats become a few vector stores.
template <int Factor>
void spread_whole(const std::uint32_t* converted, std::uint32_t* wide) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const std::uint32_t pixel = converted[x];
    for (int k = 0; k < Factor; ++k) wide[x * Factor + k] = pixel;
  }
}

// Screen row `y` scaled to the picture's width, as crisp_scale's wide rows hold it: each screen
// pixel through the colour table once, then spread over its columns, the edge columns mixed.
void scale_screen_row(const CrispScale& scale, const std::uint8_t* source, const std::uint32_t (&colours)[256],
                      std::uint32_t* wide) {
  std::uint32_t converted[kScreenWidth];
  for (int x = 0; x < kScreenWidth; ++x) converted[x] = colours[source[x]];
  // The default window (1280 wide) and other whole multiples have no edge columns.
  switch (scale.width) {
    case 2 * kScreenWidth: return spread_whole<2>(converted, wide);
    case 3 * kScreenWidth: return spread_whole<3>(converted, wide);
    case 4 * kScreenWidth: return spread_whole<4>(converted, wide);
    case 5 * kScreenWidth: return spread_whole<5>(converted, wide);
    case 6 * kScreenWidth: return spread_whole<6>(converted, wide);
    case 8 * kScreenWidth: return spread_whole<8>(converted, wide);
    default: break;
  }
  // Four pixels at a time, the last store of a run running over into the next run (or the row's
  // padding), which the next run's own stores then cover.
  for (const CrispScale::ColumnRun& run : scale.column_runs) {
    const std::uint32_t pixel = converted[run.screen_column];
    const std::uint32_t four[4] = {pixel, pixel, pixel, pixel};
    for (int x = 0; x < run.length; x += 4) std::memcpy(wide + run.first + x, four, sizeof four);
  }
  for (const int x : scale.edge_columns) {
    const ScaleTap tap = scale.columns[x];
    wide[x] = mix(converted[tap.first], converted[tap.second], tap.weight);
  }
}

// The scaled row of screen row `y`, made now unless its slot already holds it; rows come in
// order, and a picture row needs at most rows y and y + 1, which never share a slot.
const std::uint32_t* scaled_row(CrispScale& scale, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                                int y) {
  const int slot = y & 1;
  std::uint32_t* row = scale.row_pair.data() + static_cast<std::size_t>(slot) * scale.row_stride;
  if (scale.row_pair_holds[slot] != y) {
    scale_screen_row(scale, screen + y * kScreenWidth, colours, row);
    scale.row_pair_holds[slot] = y;
  }
  return row;
}

#if BUMPFX_X86_64
std::uint32_t mix_bytes(std::uint32_t a, std::uint32_t b, int weight) {
  std::uint8_t out[4], first[4], second[4];
  std::memcpy(first, &a, 4);
  std::memcpy(second, &b, 4);
  mix_rows(out, first, second, 4, weight);
  std::uint32_t pixel;
  std::memcpy(&pixel, out, 4);
  return pixel;
}

// Pixels before the first 16-byte boundary of `out`; streaming stores need that alignment.
int pixels_to_alignment(const std::uint8_t* out, int width) {
  const int misaligned = static_cast<int>(reinterpret_cast<std::uintptr_t>(out) & 15);
  if (misaligned % 4 != 0) return width;  // pixels off their own alignment never reach a boundary
  return std::min(width, misaligned == 0 ? 0 : (16 - misaligned) / 4);
}

void stream_copy_row(std::uint8_t* out, const std::uint32_t* row, int width) {
  const int head = pixels_to_alignment(out, width);
  std::memcpy(out, row, static_cast<std::size_t>(head) * 4);
  int x = head;
  for (; x + 4 <= width; x += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x * 4),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  std::memcpy(out + x * 4, row + x, static_cast<std::size_t>(width - x) * 4);
}

// mix_rows over 16 bytes: each byte widened to 16 bits, (first * keep + second * weight) >> 8,
// which stays below 65536 because keep + weight is 256.
void stream_mix_row(std::uint8_t* out, const std::uint32_t* first, const std::uint32_t* second, int width,
                    int weight) {
  const int head = pixels_to_alignment(out, width);
  for (int x = 0; x < head; ++x) {
    const std::uint32_t pixel = mix_bytes(first[x], second[x], weight);
    std::memcpy(out + x * 4, &pixel, 4);
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - weight));
  const __m128i take = _mm_set1_epi16(static_cast<short>(weight));
  int x = head;
  for (; x + 4 <= width; x += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), keep),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), take)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), keep),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), take)),
                                        8);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(low, high));
  }
  for (; x < width; ++x) {
    const std::uint32_t pixel = mix_bytes(first[x], second[x], weight);
    std::memcpy(out + x * 4, &pixel, 4);
  }
}
#else
void stream_copy_row(std::uint8_t* out, const std::uint32_t* row, int width) {
  std::memcpy(out, row, static_cast<std::size_t>(width) * 4);
}

void stream_mix_row(std::uint8_t* out, const std::uint32_t* first, const std::uint32_t* second, int width,
                    int weight) {
  mix_rows(out, reinterpret_cast<const std::uint8_t*>(first), reinterpret_cast<const std::uint8_t*>(second),
           width * 4, weight);
}
#endif

}  // namespace

void crisp_scale_streaming(CrispScale& scale, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                           std::uint8_t* pixels, int pitch, const bool* unchanged_rows) {
  scale.row_pair_holds[0] = scale.row_pair_holds[1] = -1;  // the screen and colours are new
  for (int y = 0; y < scale.height; ++y) {
    const ScaleTap tap = scale.rows[y];
    if (unchanged_rows != nullptr && unchanged_rows[tap.first] && (tap.weight == 0 || unchanged_rows[tap.second]))
      continue;
    std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    const std::uint32_t* first = scaled_row(scale, screen, colours, tap.first);
    if (tap.weight == 0) {
      stream_copy_row(out, first, scale.width);
    } else {
      stream_mix_row(out, first, scaled_row(scale, screen, colours, tap.second), scale.width, tap.weight);
    }
  }
#if BUMPFX_X86_64
  _mm_sfence();  // the streamed rows reach memory before whoever shows them reads it
#endif
}
