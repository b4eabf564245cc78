/*
 * Turns picture files into plain vectors of indices or colours. A PNG is read either as stored
 * palette indices or converted to RGBA. A GIF is loaded whole, and its images then serve both the
 * loop count search and the painting of frames. The file readers report failure through false or
 * an empty pointer.
 */
#include "tests/support/decoded_pictures.h"

#include <png.h>

#include <cstdio>
#include <cstring>

bool decode_png(const std::filesystem::path& path, PngImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in any later read by jumping back here, so this one branch releases
  // the reader and the file for all of them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.bit_depth = png_get_bit_depth(png, info);
  image.colour_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  // Entries are appended, so the caller passes a fresh image. Without a palette chunk count stays
  // 0 and nothing is added.
  for (int i = 0; i < count; ++i) image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  image.indices.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (int y = 0; y < image.height; ++y) png_read_row(png, &image.indices[y * image.width], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

bool decode_rgb_png(const std::filesystem::path& path, int& width, int& height, std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  // The buffer size follows from the format, so RGBA has to be chosen first: four bytes a pixel.
  rgba.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

Gif decode_gif(const std::filesystem::path& path) {
  int error = 0;
  Gif gif(DGifOpenFileName(path.c_str(), &error));
  // A file that opens but fails to parse is closed by the reset, and the caller gets null.
  if (gif && DGifSlurp(gif.get()) != GIF_OK) gif.reset();
  return gif;
}


std::vector<int> loop_counts(const SavedImage& image) {
  std::vector<int> counts;
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& name = image.ExtensionBlocks[i];
    const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
    if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
        std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
        data.ByteCount == 3 && data.Bytes[0] == 1) {
      // The count is stored low byte first: 0x2C then 0x01 gives 44 + 256 = 300.
      counts.push_back(data.Bytes[1] | (data.Bytes[2] << 8));
    }
  }
  return counts;
}

std::vector<std::vector<Rgb>> shown_frames(const GifFileType& gif) {
  // The canvas outlives each image, so pixels an image doesn't cover or leaves transparent carry
  // over to the next frame shown.
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif.SWidth) * gif.SHeight, 0);
  std::vector<std::vector<Rgb>> shown;
  for (int i = 0; i < gif.ImageCount; ++i) {
    const SavedImage& image = gif.SavedImages[i];
    GraphicsControlBlock control{};
    // An image without a control block gets -1 as its transparent colour, which no index equals,
    // so all its pixels are painted.
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), i, &control);
    const GifImageDesc& at = image.ImageDesc;
    for (int y = 0; y < at.Height; ++y) {
      for (int x = 0; x < at.Width; ++x) {
        const int index = image.RasterBits[y * at.Width + x];
        // Image coordinates are moved to the canvas: on one 320 wide, x 3, y 1 of an image at left
        // 10, top 2 lands at 3 * 320 + 13 = 973.
        if (index != control.TransparentColor) canvas[(at.Top + y) * gif.SWidth + at.Left + x] = index;
      }
    }
    std::vector<Rgb> colours;
    for (const std::uint8_t index : canvas) {
      const GifColorType& c = gif.SColorMap->Colors[index];
      colours.push_back({c.Red, c.Green, c.Blue});
    }
    shown.push_back(std::move(colours));
  }
  return shown;
}
