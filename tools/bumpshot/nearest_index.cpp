/*
 * Maps RGBA pixels to palette indices, searching the palette once for each distinct colour and
 * then reading the answer from a table. prepare_nearest_index must run first, and again for
 * another palette, since remembered answers belong to the old one.
 */
#include "tools/bumpshot/nearest_index.h"

void prepare_nearest_index(NearestIndex& nearest, const Palette8& palette, std::size_t pixel_count) {
  // Only the address is kept, so the palette must outlive its use here.
  nearest.palette = &palette;
  nearest.known.assign(std::size_t{1} << 24, NearestIndex::kUnknown);
  nearest.indices.assign(pixel_count, 0);
}

namespace {

std::uint8_t closest_entry(const Palette8& palette, int red, int green, int blue) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 256; ++i) {
    const long dr = red - palette[3 * i], dg = green - palette[3 * i + 1], db = blue - palette[3 * i + 2];
    const long distance = dr * dr + dg * dg + db * db;
    // Strictly less, so of two equally near entries the lower index stays.
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

const std::uint8_t* nearest_indices(NearestIndex& nearest, const std::uint8_t* rgba, std::size_t pixel_count) {
  for (std::size_t i = 0; i < pixel_count; ++i) {
    const std::uint8_t* pixel = rgba + 4 * i;
    const std::uint32_t colour = pixel[0] << 16 | pixel[1] << 8 | pixel[2];
    std::uint16_t& index = nearest.known[colour];
    if (index == NearestIndex::kUnknown) index = closest_entry(*nearest.palette, pixel[0], pixel[1], pixel[2]);
    nearest.indices[i] = static_cast<std::uint8_t>(index);
  }
  return nearest.indices.data();
}
