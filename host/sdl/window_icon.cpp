/*
 * Decodes the embedded PNG files to RGBA, repacks their pixels as 32-bit ARGB values and hands the
 * pictures, in file order, to the X11 icon setter.
 */
#include "host/sdl/window_icon.h"

#include <png.h>

#include <vector>

#include "host/sdl/x11/icon.h"

namespace {

// `files` decoded; a file that is no PNG is left out.
std::vector<IconPicture> decode_icons(std::span<const EmbeddedPng> files) {
  std::vector<IconPicture> pictures;
  for (const EmbeddedPng& file : files) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    // On failure libpng frees what the reader holds, here and in the finishing call, so skipping a
    // file leaks nothing.
    if (!png_image_begin_read_from_memory(&reader, file.bytes, file.size)) continue;
    // Must come before PNG_IMAGE_SIZE, which computes the buffer size from the format.
    reader.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(reader));
    if (!png_image_finish_read(&reader, nullptr, rgba.data(), 0, nullptr)) continue;
    IconPicture& picture = pictures.emplace_back();
    picture.width = static_cast<int>(reader.width);
    picture.height = static_cast<int>(reader.height);
    picture.argb.resize(rgba.size() / 4);
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
      const unsigned char* pixel = &rgba[4 * i];
      // Bytes 10 20 30 FF in hexadecimal become 0xFF102030.
      picture.argb[i] = std::uint32_t{pixel[3]} << 24 | std::uint32_t{pixel[0]} << 16 |
                        std::uint32_t{pixel[1]} << 8 | pixel[2];
    }
  }
  return pictures;
}

}  // namespace

void show_program_icon(SDL_Window* window) {
  const std::span<const EmbeddedPng> files = window_icon_files();
  if (files.empty()) return;
  set_x11_icons(window, decode_icons(files));
}
