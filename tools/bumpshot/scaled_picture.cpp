/*
 * Scales indexed frames into a letterboxed RGBA picture, and maps RGBA pixels back to palette
 * indices. Each half has a prepare function that sizes its buffers and must run before the
 * per-frame one. The per-frame functions return pointers into those buffers, so the next call
 * overwrites the earlier result.
 */
#include "tools/bumpshot/scaled_picture.h"

#include <cstring>

void prepare_scaled_picture(ScaledPicture& scaled, int width, int height, const ImagePalette& palette) {
  scaled.width = width;
  scaled.height = height;
  scaled.picture = letterbox(width, height);
  prepare_crisp_scale(scaled.scaler, scaled.picture.width, scaled.picture.height);
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t bytes[4] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255};
    std::memcpy(&scaled.colours[i], bytes, 4);  // the scaler mixes channels whatever their order
  }
  scaled.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  for (std::size_t i = 3; i < scaled.rgba.size(); i += 4) scaled.rgba[i] = 255;  // the bars: opaque black
}

const std::uint8_t* scale_frame(ScaledPicture& scaled, const FrameBuffer& frame) {
  const int pitch = scaled.width * 4;
  // Skips the bars above and to the left: in a picture 1600 wide with its corner at x 160, y 10,
  // the offset is 10 * 6400 + 160 * 4 = 64640 bytes.
  std::uint8_t* origin = scaled.rgba.data() + static_cast<std::size_t>(scaled.picture.y) * pitch +
                         static_cast<std::size_t>(scaled.picture.x) * 4;
  crisp_scale(scaled.scaler, frame, scaled.colours, origin, pitch);
  return scaled.rgba.data();
}

void prepare_nearest_index(NearestIndex& nearest, const ImagePalette& palette, std::size_t pixel_count) {
  nearest.palette = &palette;
  // One 16-bit slot for each 24-bit colour, 32 MiB in all; 16 bits leave room for kUnknown beside
  // the indices 0 to 255.
  nearest.known.assign(std::size_t{1} << 24, NearestIndex::kUnknown);
  nearest.indices.assign(pixel_count, 0);
}

namespace {

std::uint8_t closest_entry(const ImagePalette& palette, int red, int green, int blue) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 256; ++i) {
    const long dr = red - palette[3 * i], dg = green - palette[3 * i + 1], db = blue - palette[3 * i + 2];
    const long distance = dr * dr + dg * dg + db * db;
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
    // A reference, so the search result below is stored in the table and later pixels of this
    // colour skip the search.
    std::uint16_t& index = nearest.known[colour];
    if (index == NearestIndex::kUnknown) index = closest_entry(*nearest.palette, pixel[0], pixel[1], pixel[2]);
    nearest.indices[i] = static_cast<std::uint8_t>(index);
  }
  return nearest.indices.data();
}
