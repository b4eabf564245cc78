// bumpshot's PNG and GIF files read back with the libraries any viewer uses: libpng's indexed
// and RGBA reads, giflib's, and the frames a GIF viewer shows.
#pragma once

#include <gif_lib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "tests/support/capture_reference.h"

struct PngImage {
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  std::vector<Rgb> palette;
  Frame indices;
};

bool decode_png(const std::filesystem::path& path, PngImage& image);

// Any PNG as red, green, blue, alpha.
bool decode_rgb_png(const std::filesystem::path& path, int& width, int& height, std::vector<std::uint8_t>& rgba);

struct GifClose {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using Gif = std::unique_ptr<GifFileType, GifClose>;

Gif decode_gif(const std::filesystem::path& path);

// The loop extensions among a frame's extension blocks: the count they give, one per extension.
std::vector<int> loop_counts(const SavedImage& image);

// The frames a viewer shows: each image painted over the last (nothing is disposed), its
// transparent pixels leaving the last one's, then every index seen as its palette colour.
std::vector<std::vector<Rgb>> shown_frames(const GifFileType& gif);
