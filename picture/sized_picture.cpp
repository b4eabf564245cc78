/*
 * Turns a 320x200 frame into four-byte pixels at a chosen size. Prepare once for a size and
 * palette, then scale each frame; every call reuses one buffer, overwriting the picture returned
 * before.
 */
#include "picture/sized_picture.h"

#include <cstring>

void prepare_scaled_picture(ScaledPicture& scaled, int width, int height, const Palette8& palette) {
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
  // Starts at the picture's top left corner inside the bars, with full rows as pitch, so the bars
  // stay untouched.
  std::uint8_t* origin = scaled.rgba.data() + static_cast<std::size_t>(scaled.picture.y) * pitch +
                         static_cast<std::size_t>(scaled.picture.x) * 4;
  crisp_scale(scaled.scaler, frame, scaled.colours, origin, pitch);
  return scaled.rgba.data();
}

PictureRect screenshot_picture_size(const PictureRect& shown) {
  if (shown.width < 1280 || shown.height < 960) return {0, 0, 1280, 960};
  // A height of 1000 becomes 999, and the width 999 / 3 * 4 = 1332.
  const int height = shown.height - shown.height % 3;
  return {0, 0, height / 3 * 4, height};
}
