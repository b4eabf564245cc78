// The picture at a chosen size for files that are shared rather than checked: the 320x200 frame
// as the desktop window shows it, 4:3 and crisp (a whole-number nearest-neighbour enlargement,
// then a smooth scale), letterboxed in black when the size is not 4:3. One scaler per capture,
// sized once, then run on every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/screen_map.h"
#include "picture/png_file.h"
#include "picture/crisp_scale.h"
#include "picture/layout.h"

struct ScaledPicture {
  int width = 0, height = 0;
  PictureRect picture{};            // where the 4:3 picture lies inside, the rest black
  CrispScale scaler;
  std::uint32_t colours[256] = {};  // the palette as four bytes: red, green, blue, 255
  std::vector<std::uint8_t> rgba;   // width x height pixels of red, green, blue, 255
};

void prepare_scaled_picture(ScaledPicture& scaled, int width, int height, const ImagePalette& palette);

// Scales `frame` into scaled.rgba and returns it.
const std::uint8_t* scale_frame(ScaledPicture& scaled, const FrameBuffer& frame);

// For GIF, whose pixels are palette indices: each colour of a scaled picture mapped to the
// palette entry nearest to it (the lowest such index), remembered across frames.
struct NearestIndex {
  const ImagePalette* palette = nullptr;
  std::vector<std::uint16_t> known;  // by 24-bit colour; kUnknown until first met
  std::vector<std::uint8_t> indices;
  static constexpr std::uint16_t kUnknown = 0xFFFF;
};

void prepare_nearest_index(NearestIndex& nearest, const ImagePalette& palette, std::size_t pixel_count);

// The indices of `pixel_count` pixels of rgba; returns nearest.indices.
const std::uint8_t* nearest_indices(NearestIndex& nearest, const std::uint8_t* rgba, std::size_t pixel_count);
