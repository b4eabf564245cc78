// Build-time tool that turns a frame written by bumpshot into the application icons of one
// program: a crop around a lit letter on a tone curve from deep blue through the ramp's hue to
// white, shrunk to each square PNG size, and drawn once more as a scalable SVG of the crop's
// picture pixels (each 1.2 times as tall as wide, as the effect shows them). The packaging and
// Windows builds run it once per program after bumpshot; nothing installs it.
// usage: make_icon FRAME.png WxH+X+Y ICON.svg SIZE ICON.png [SIZE ICON.png ...]
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kChannels = 3;
constexpr int kLargestIcon = 1024;
constexpr double kPixelAspect = 1.2;  // a 320x200 picture pixel on a 4:3 screen is 1.2 times as tall

struct RgbImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // rows of RGB triples
  const unsigned char* at(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * kChannels]; }
};

struct Crop {
  int width = 0, height = 0, left = 0, top = 0;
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

// Each pixel's brightness (its brightest channel) with the slow fall-off of the light spot taken
// out and the relief's edges boosted, so a letter's outline stays strong across the whole crop.
constexpr int kBlurRadius = 6;
constexpr double kEdgeBoost = 1.5;

std::vector<double> relief_brightness(const RgbImage& frame, const Crop& crop) {
  const int w = crop.width, h = crop.height;
  std::vector<double> value(static_cast<std::size_t>(w) * h), blurred(value.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* rgb = frame.at(crop.left + x, crop.top + y);
      value[static_cast<std::size_t>(y) * w + x] = *std::max_element(rgb, rgb + kChannels);
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      int count = 0;
      for (int sy = std::max(0, y - kBlurRadius); sy <= std::min(h - 1, y + kBlurRadius); ++sy)
        for (int sx = std::max(0, x - kBlurRadius); sx <= std::min(w - 1, x + kBlurRadius); ++sx, ++count)
          sum += value[static_cast<std::size_t>(sy) * w + sx];
      blurred[static_cast<std::size_t>(y) * w + x] = sum / count;
    }
  for (std::size_t i = 0; i < value.size(); ++i) value[i] += kEdgeBoost * (value[i] - blurred[i]) + 0.5 * blurred[i];
  return value;
}

// The crop in the ramp's hue on a tone curve: the levels from the kBlackShare to the kWhiteShare
// point of the crop's brightness spread over deep blue (the ground), the ramp's own colour, and
// white (the lit relief), so the icon reads at a glance whatever the frame's light.
constexpr double kBlackShare = 0.35, kWhiteShare = 0.97, kGroundShare = 0.16, kHueTop = 0.55;

RgbImage toned_crop(const RgbImage& frame, const Crop& crop) {
  RgbImage out{crop.width, crop.height, std::vector<unsigned char>(static_cast<std::size_t>(crop.width) * crop.height * kChannels)};
  const std::vector<double> brightness = relief_brightness(frame, crop);
  std::vector<double> sorted = brightness;
  std::sort(sorted.begin(), sorted.end());
  const double black = sorted[static_cast<std::size_t>(kBlackShare * (sorted.size() - 1))];
  const double white = std::max(black + 1, sorted[static_cast<std::size_t>(kWhiteShare * (sorted.size() - 1))]);
  // The ramp's hue from the crop's brightest pixel, so each palette keeps its colour.
  double hue[kChannels] = {};
  int brightest = 0;
  for (int y = 0; y < crop.height; ++y)
    for (int x = 0; x < crop.width; ++x) {
      const unsigned char* rgb = frame.at(crop.left + x, crop.top + y);
      const int top = *std::max_element(rgb, rgb + kChannels);
      if (top > brightest) {
        brightest = top;
        for (int c = 0; c < kChannels; ++c) hue[c] = rgb[c] / double(top);
      }
    }
  if (brightest == 0) hue[0] = hue[1] = hue[2] = 1.0;
  for (std::size_t i = 0; i < brightness.size(); ++i) {
    const double level = std::clamp((brightness[i] - black) / (white - black), 0.0, 1.0);
    for (int c = 0; c < kChannels; ++c) {
      const double ground = hue[c] * kGroundShare;
      const double colour = level < kHueTop ? ground + (hue[c] - ground) * (level / kHueTop)
                                            : hue[c] + (1.0 - hue[c]) * ((level - kHueTop) / (1.0 - kHueTop));
      out.pixels[i * kChannels + c] = static_cast<unsigned char>(std::lround(255.0 * colour));
    }
  }
  return out;
}

// A letter's dark outline is a line or two of picture pixels, which averaging into a small icon
// washes out; widened to about a third of an icon pixel first, it stays a visible line. Only the
// deep shadows widen, so the lit ground's finer texture does not darken the whole.
constexpr int kOutlineLevel = 40;

RgbImage outlines_widened(const RgbImage& crop, int size) {
  const int radius = crop.width / size / 3;
  if (radius == 0) return crop;
  RgbImage out = crop;
  for (int y = 0; y < crop.height; ++y)
    for (int x = 0; x < crop.width; ++x) {
      const unsigned char* darkest = crop.at(x, y);
      for (int sy = std::max(0, y - radius); sy <= std::min(crop.height - 1, y + radius); ++sy)
        for (int sx = std::max(0, x - radius); sx <= std::min(crop.width - 1, x + radius); ++sx) {
          const unsigned char* rgb = crop.at(sx, sy);
          if (*std::max_element(rgb, rgb + kChannels) < *std::max_element(darkest, darkest + kChannels)) darkest = rgb;
        }
      if (*std::max_element(darkest, darkest + kChannels) < kOutlineLevel)
        std::copy(darkest, darkest + kChannels, &out.pixels[(static_cast<std::size_t>(y) * crop.width + x) * kChannels]);
    }
  return out;
}

// Averages the crop's pixels whose centres fall inside each icon pixel, so every picture pixel
// counts exactly once.
RgbImage shrink(const RgbImage& crop, int size) {
  RgbImage icon{size, size, std::vector<unsigned char>(static_cast<std::size_t>(size) * size * kChannels)};
  for (int y = 0; y < size; ++y) {
    const int top = y * crop.height / size, bottom = std::max(top + 1, (y + 1) * crop.height / size);
    for (int x = 0; x < size; ++x) {
      const int left = x * crop.width / size, right = std::max(left + 1, (x + 1) * crop.width / size);
      unsigned sums[kChannels] = {};
      for (int sy = top; sy < bottom; ++sy)
        for (int sx = left; sx < right; ++sx)
          for (int c = 0; c < kChannels; ++c) sums[c] += crop.at(sx, sy)[c];
      const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
      for (int c = 0; c < kChannels; ++c)
        icon.pixels[(static_cast<std::size_t>(y) * size + x) * kChannels + c] =
            static_cast<unsigned char>((sums[c] + count / 2) / count);
    }
  }
  return icon;
}

// Averaging into few pixels softens the letter's thin outlines, so the small sizes get them back:
// each channel pushed away from its 3x3 neighbourhood's mean, the more the smaller the icon.
constexpr int kSharpenedBelow = 64;

RgbImage sharpened(const RgbImage& icon) {
  if (icon.width >= kSharpenedBelow) return icon;
  const double strength = 0.9 * (kSharpenedBelow - icon.width) / double(kSharpenedBelow);
  RgbImage out = icon;
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x)
      for (int c = 0; c < kChannels; ++c) {
        double sum = 0;
        int count = 0;
        for (int sy = std::max(0, y - 1); sy <= std::min(icon.height - 1, y + 1); ++sy)
          for (int sx = std::max(0, x - 1); sx <= std::min(icon.width - 1, x + 1); ++sx, ++count)
            sum += icon.at(sx, sy)[c];
        const double own = icon.at(x, y)[c];
        out.pixels[(static_cast<std::size_t>(y) * icon.width + x) * kChannels + c] =
            static_cast<unsigned char>(std::clamp(std::lround(own + strength * (own - sum / count)), 0L, 255L));
      }
  return out;
}

bool write_png(const char* path, const RgbImage& image) {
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

// The crop as rectangles, one per run of equal pixels in a row; the picture pixels keep their
// 1.2 aspect, so the whole is square when the crop is 1.2 times as wide as it is tall.
bool write_svg(const char* path, const RgbImage& crop) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) {
    std::perror(path);
    return false;
  }
  std::fprintf(file,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 %d %g\" "
               "preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\">\n",
               crop.width, crop.height * kPixelAspect);
  std::fputs("<rect width=\"100%\" height=\"100%\" fill=\"#000\"/>\n", file);  // opaque, as the PNG icons
  for (int y = 0; y < crop.height; ++y) {
    for (int x = 0; x < crop.width;) {
      int end = x + 1;
      while (end < crop.width && std::equal(crop.at(x, y), crop.at(x, y) + kChannels, crop.at(end, y))) ++end;
      const unsigned char* rgb = crop.at(x, y);
      if (rgb[0] | rgb[1] | rgb[2])
        std::fprintf(file, "<rect x=\"%d\" y=\"%g\" width=\"%d\" height=\"%g\" fill=\"#%02x%02x%02x\"/>\n", x,
                     y * kPixelAspect, end - x, kPixelAspect, rgb[0], rgb[1], rgb[2]);
      x = end;
    }
  }
  std::fputs("</svg>\n", file);
  const bool written = std::ferror(file) == 0;
  return std::fclose(file) == 0 && written;
}

bool parse_number(std::string_view text, int& value, int smallest) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= smallest;
}

// WxH+X+Y, as ImageMagick writes a crop.
bool parse_crop(std::string_view text, Crop& crop) {
  const std::size_t cross = text.find('x'), plus = text.find('+'), second = text.find('+', plus + 1);
  if (cross == std::string_view::npos || plus == std::string_view::npos || second == std::string_view::npos)
    return false;
  return parse_number(text.substr(0, cross), crop.width, 1) &&
         parse_number(text.substr(cross + 1, plus - cross - 1), crop.height, 1) &&
         parse_number(text.substr(plus + 1, second - plus - 1), crop.left, 0) &&
         parse_number(text.substr(second + 1), crop.top, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc % 2 != 0) {
    std::fputs("usage: make_icon FRAME.png WxH+X+Y ICON.svg SIZE ICON.png [SIZE ICON.png ...]\n", stderr);
    return 2;
  }
  RgbImage frame;
  if (!read_rgb(argv[1], frame)) return 1;
  Crop crop;
  if (!parse_crop(argv[2], crop)) {
    std::fprintf(stderr, "make_icon: crop '%s' is not WIDTHxHEIGHT+LEFT+TOP\n", argv[2]);
    return 2;
  }
  if (crop.left + crop.width > frame.width || crop.top + crop.height > frame.height) {
    std::fprintf(stderr, "make_icon: %s: the crop %s does not fit in %dx%d\n", argv[1], argv[2], frame.width,
                 frame.height);
    return 1;
  }
  const RgbImage cropped = toned_crop(frame, crop);
  if (!write_svg(argv[3], cropped)) return 1;
  for (int i = 4; i < argc; i += 2) {
    int size = 0;
    if (!parse_number(argv[i], size, 1) || size > kLargestIcon) {
      std::fprintf(stderr, "make_icon: icon size '%s' is not a number from 1 to %d\n", argv[i], kLargestIcon);
      return 2;
    }
    if (!write_png(argv[i + 1], sharpened(shrink(outlines_widened(cropped, size), size)))) return 1;
  }
  return 0;
}
