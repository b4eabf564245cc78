/*
 * Enlarges a frame of palette indices to 32-bit pixels, blending only output pixels that straddle
 * the edge between two screen pixels. prepare_scaler works out once per output size which screen
 * pixels each column and row takes; crisp_scale then widens the screen rows into wide_rows and
 * builds the output rows from those. It must run first, and again when the size changes, as
 * crisp_scale writes the width and height stored in the scaler.
 */
#include "host/sdl/crisp_scale.h"

#include <algorithm>
#include <cstring>

#include "host/sdl/window_layout.h"

namespace {

// Mixes two pixels channel by channel, whatever the order of the four 8-bit channels.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  // Two channels share one multiplication, 16 bits apart. The weights add up to 256, so a lane
  // reaches at most 255 * 256 and cannot carry into its neighbour.
  const std::uint32_t even = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8 & 0x00FF00FFu;
  // These channels were shifted down first, so the product's high bytes already lie in place and
  // need no shift back.
  const std::uint32_t odd = ((a >> 8 & 0x00FF00FFu) * keep + (b >> 8 & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return even | odd;
}

// Mixes two rows byte by byte with one weight; written over bytes so the compiler can vectorise it.
void mix_rows(std::uint8_t* out, const std::uint8_t* first, const std::uint8_t* second, int bytes,
              int weight) {
  const int keep = 256 - weight;
  for (int i = 0; i < bytes; ++i)
    out[i] = static_cast<std::uint8_t>((first[i] * keep + second[i] * weight) >> 8);
}

}  // namespace

std::vector<ScaleTap> scale_taps(int output_size, int screen_size, int factor) {
  const long prescaled = static_cast<long>(screen_size) * factor;
  std::vector<ScaleTap> taps(output_size);
  for (int i = 0; i < output_size; ++i) {
    // Centre of output pixel i in prescaled texels, minus half a texel: (2i + 1) * P / (2 * out) - 1/2.
    const long twice_out = 2L * output_size;
    // With 480 outputs, 320 screen pixels and factor 2, output 1 gives 3 * 640 - 480 = 1440, in
    // units of 1/960: texel 1, fraction 480. Texels 1 and 2 belong to screen pixels 0 and 1, so
    // the weight is 128, an even mix.
    const long position = (2L * i + 1) * prescaled - output_size;  // in units of 1 / twice_out
    const long texel = position < 0 ? 0 : position / twice_out;
    const long fraction = position < 0 ? 0 : position % twice_out;
    const int first = static_cast<int>(texel / factor);
    // Held at the last texel, so the final outputs never read past the screen.
    const int second = static_cast<int>(std::min(texel + 1, prescaled - 1) / factor);
    const int weight = first == second ? 0 : static_cast<int>((fraction * 256 + output_size) / twice_out);
    taps[i] = {first, second, weight};
  }
  return taps;
}

void prepare_scaler(CrispScaler& scaler, int width, int height) {
  const int factor = prescale_factor(width);
  scaler.width = width;
  scaler.height = height;
  scaler.columns = scale_taps(width, kScreenWidth, factor);
  scaler.rows = scale_taps(height, kScreenHeight, factor);
  scaler.edge_columns.clear();
  for (int x = 0; x < width; ++x)
    if (scaler.columns[x].weight != 0) scaler.edge_columns.push_back(x);
  scaler.wide_rows.assign(static_cast<std::size_t>(width) * kScreenHeight, 0);
}

void crisp_scale(CrispScaler& scaler, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                 std::uint8_t* pixels, int pitch) {
  const int width = scaler.width;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* source = screen + y * kScreenWidth;
    std::uint32_t* wide = scaler.wide_rows.data() + static_cast<std::size_t>(y) * width;
    // Colours are looked up before any mixing, because palette indices cannot be blended.
    for (int x = 0; x < width; ++x) wide[x] = colours[source[scaler.columns[x].first]];
    for (const int x : scaler.edge_columns) {  // the few columns on a pixel edge
      const ScaleTap tap = scaler.columns[x];
      wide[x] = mix(wide[x], colours[source[tap.second]], tap.weight);
    }
  }
  const int row_bytes = width * 4;
  for (int y = 0; y < scaler.height; ++y) {
    const ScaleTap tap = scaler.rows[y];
    const auto* first = reinterpret_cast<const std::uint8_t*>(scaler.wide_rows.data() +
                                                              static_cast<std::size_t>(tap.first) * width);
    const auto* second = reinterpret_cast<const std::uint8_t*>(scaler.wide_rows.data() +
                                                               static_cast<std::size_t>(tap.second) * width);
    // The pitch is in bytes and may exceed row_bytes; any padding stays untouched.
    std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    if (tap.weight == 0) {
      std::memcpy(out, first, row_bytes);  // inside a screen row: a plain copy
    } else {
      mix_rows(out, first, second, row_bytes, tap.weight);
    }
  }
}
