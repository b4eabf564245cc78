// A GIF's pixels from the picture at a chosen size (picture/sized_picture.h): the palette index
// of each colour. One per capture, prepared once, then run on every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/palette_dac.h"

// For GIF, whose pixels are palette indices: each colour of a scaled picture mapped to the
// palette entry nearest to it (the lowest such index), remembered across frames.
struct NearestIndex {
  const Palette8* palette = nullptr;
  std::vector<std::uint16_t> known;  // by 24-bit colour; kUnknown until first met
  std::vector<std::uint8_t> indices;
  static constexpr std::uint16_t kUnknown = 0xFFFF;
};

void prepare_nearest_index(NearestIndex& nearest, const Palette8& palette, std::size_t pixel_count);

// The indices of `pixel_count` pixels of rgba; returns nearest.indices.
const std::uint8_t* nearest_indices(NearestIndex& nearest, const std::uint8_t* rgba, std::size_t pixel_count);
