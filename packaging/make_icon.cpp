// Build-time tool that turns a frame written by bumpshot into the square application icons of
// one program. The packaging build runs it once per program after bumpshot; nothing installs it.
// usage: make_icon FRAME.png SIZE ICON.png [SIZE ICON.png ...]
#include <png.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The effect is shown at 4:3, so 240x200 picture pixels make a square on screen; the left
// square is the one where the light stands in the frames the icons are made from.
constexpr int kCropWidth = 240;
constexpr int kCropHeight = 200;
constexpr int kChannels = 3;
constexpr int kLargestIcon = kCropHeight;  // one picture pixel at least per icon pixel

struct RgbImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // rows of RGB triples
};

bool read_rgb(const char* path, RgbImage& image) {
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path)) {
    std::fprintf(stderr, "make_icon: %s: %s\n", path, reader.message);
    return false;
  }
  reader.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  image.pixels.resize(PNG_IMAGE_SIZE(reader));
  if (!png_image_finish_read(&reader, nullptr, image.pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icon: %s: %s\n", path, reader.message);
    return false;
  }
  return true;
}

// Averages the source pixels whose centres fall inside each icon pixel, so every picture pixel
// of the crop counts exactly once.
RgbImage shrink_crop(const RgbImage& frame, int size) {
  RgbImage icon{size, size, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * kChannels)};
  for (int y = 0; y < size; ++y) {
    const int top = y * kCropHeight / size, bottom = (y + 1) * kCropHeight / size;
    for (int x = 0; x < size; ++x) {
      const int left = x * kCropWidth / size, right = (x + 1) * kCropWidth / size;
      unsigned sums[kChannels] = {};
      for (int sy = top; sy < bottom; ++sy)
        for (int sx = left; sx < right; ++sx)
          for (int c = 0; c < kChannels; ++c) sums[c] += frame.pixels[(sy * frame.width + sx) * kChannels + c];
      const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
      for (int c = 0; c < kChannels; ++c)
        icon.pixels[(y * size + x) * kChannels + c] = static_cast<unsigned char>((sums[c] + count / 2) / count);
    }
  }
  return icon;
}

bool write_rgb(const char* path, const RgbImage& image) {
  png_image writer{};
  writer.version = PNG_IMAGE_VERSION;
  writer.width = static_cast<png_uint_32>(image.width);
  writer.height = static_cast<png_uint_32>(image.height);
  writer.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&writer, path, 0, image.pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icon: %s: %s\n", path, writer.message);
    return false;
  }
  return true;
}

bool parse_size(std::string_view text, int& size) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  return error == std::errc() && end == text.data() + text.size() && size >= 1 && size <= kLargestIcon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fputs("usage: make_icon FRAME.png SIZE ICON.png [SIZE ICON.png ...]\n", stderr);
    return 2;
  }
  RgbImage frame;
  if (!read_rgb(argv[1], frame)) return 1;
  if (frame.width < kCropWidth || frame.height < kCropHeight) {
    std::fprintf(stderr, "make_icon: %s: %dx%d is smaller than the %dx%d crop\n", argv[1], frame.width,
                 frame.height, kCropWidth, kCropHeight);
    return 1;
  }
  for (int i = 2; i < argc; i += 2) {
    int size = 0;
    if (!parse_size(argv[i], size)) {
      std::fprintf(stderr, "make_icon: icon size '%s' is not a number from 1 to %d\n", argv[i], kLargestIcon);
      return 2;
    }
    if (!write_rgb(argv[i + 1], shrink_crop(frame, size))) return 1;
  }
  return 0;
}
