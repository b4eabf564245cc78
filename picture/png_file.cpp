#include "picture/png_file.h"

#include <png.h>

#include <cstddef>

namespace {

// libpng would print its own message; the caller reports the failure itself, in one line.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warned(png_structp, png_const_charp) {}

// One image: indexed with `palette` (256 entries) when it is given, else RGB from four bytes a
// pixel, tagged sRGB; `row_bytes` from one row of `pixels` to the next.
bool write_png_image(std::FILE* stream, const std::uint8_t* pixels, int width, int height, std::size_t row_bytes,
                     const Palette8* palette, PixelAspect aspect) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Nothing with a destructor lives in this frame: libpng leaves by longjmp.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, stream);
  png_set_IHDR(png, info, width, height, 8, palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr) {
    png_color colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {(*palette)[3 * i], (*palette)[3 * i + 1], (*palette)[3 * i + 2]};
    png_set_PLTE(png, info, colours, 256);
  } else {
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);  // the window's colours, as the monitor shows them
  }
  // Six pixels a unit across and five down: a pixel is 1/6 wide and 1/5 tall, so 5:6.
  if (aspect == PixelAspect::kFiveBySix) png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  if (palette == nullptr) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte stays out of the file
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * row_bytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_indexed_png(std::FILE* stream, const FrameBuffer& frame, const Palette8& palette, PixelAspect aspect) {
  return write_png_image(stream, frame, kScreenWidth, kScreenHeight, kScreenWidth, &palette, aspect);
}

bool write_rgb_png(std::FILE* stream, const std::uint8_t* rgba, int width, int height) {
  return write_png_image(stream, rgba, width, height, static_cast<std::size_t>(width) * 4, nullptr,
                         PixelAspect::kUnstated);
}
