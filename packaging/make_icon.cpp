// Build-time tool that turns a frame written by bumpshot into the application icons of one
// program: a crop around a lit letter on a tone curve from deep blue through the ramp's hue to
// white, shrunk to each square PNG size, and drawn once more as a scalable SVG of the crop's
// picture pixels (each 1.2 times as tall as wide, as the effect shows them). The packaging and
// Windows builds run it once per program after bumpshot; nothing installs it.
// usage: make_icon [--letter L] FRAME.png WxH+X+Y ICON.svg SIZE ICON.png [SIZE ICON.png ...]
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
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

// At 16 and 24 pixels no shrinking of the frame keeps a letter legible, so those sizes are drawn
// by hand, as icon sets do: the program's letter as a lit body with a dark outline over the
// shrunk crop, which is dimmed to a ground. The body is a few rectangles placed on that size's
// pixel grid; the outline is every other pixel next to it, diagonals included.
struct Block {
  int left, top, width, height;
};

struct Glyph {
  char letter;
  int size;
  Block blocks[5];  // the unused ones empty
};

constexpr Glyph kGlyphs[] = {
    {'T', 16, {{2, 2, 12, 3}, {6, 5, 4, 9}}},
    {'U', 16, {{3, 2, 3, 10}, {10, 2, 3, 10}, {3, 11, 10, 2}, {4, 13, 8, 1}}},
    {'L', 16, {{4, 2, 3, 12}, {4, 11, 9, 3}}},
    {'T', 24, {{3, 3, 18, 4}, {9, 7, 6, 14}}},
    {'U', 24, {{4, 3, 5, 13}, {15, 3, 5, 13}, {4, 16, 16, 2}, {5, 18, 14, 1}, {6, 19, 12, 1}}},
    {'L', 24, {{6, 3, 5, 17}, {6, 15, 14, 5}}},
};

constexpr double kGroundDim = 0.45;  // the crop under the letter, at this share of its light

// The hand-drawn icon of `letter` at `size` over `shrunk` (the crop at that size), or false when
// there is none for that letter and size.
bool hand_drawn(const RgbImage& shrunk, char letter, RgbImage& icon) {
  const Glyph* glyph = nullptr;
  for (const Glyph& g : kGlyphs)
    if (g.letter == letter && g.size == shrunk.width) glyph = &g;
  if (glyph == nullptr) return false;
  const int size = glyph->size;
  const auto body = [&](int x, int y) {
    for (const Block& block : glyph->blocks)
      if (x >= block.left && x < block.left + block.width && y >= block.top && y < block.top + block.height) return true;
    return false;
  };
  // The letter's light: the crop's brightest tenth on average (the ramp's hue near its top).
  std::vector<const unsigned char*> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(shrunk.at(x, y));
  const auto brightness = [](const unsigned char* rgb) { return rgb[0] + rgb[1] + rgb[2]; };
  std::sort(pixels.begin(), pixels.end(), [&](auto a, auto b) { return brightness(a) > brightness(b); });
  double light[kChannels] = {};
  const std::size_t tenth = std::max<std::size_t>(1, pixels.size() / 10);
  for (std::size_t i = 0; i < tenth; ++i)
    for (int c = 0; c < kChannels; ++c) light[c] += pixels[i][c] / double(tenth);
  icon = shrunk;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      unsigned char* out = &icon.pixels[(static_cast<std::size_t>(y) * size + x) * kChannels];
      bool next_to_body = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) next_to_body = next_to_body || body(x + dx, y + dy);
      for (int c = 0; c < kChannels; ++c) {
        // A body pixel on the letter's upper or left edge catches the light: white.
        const bool edge = body(x, y) && (!body(x, y - 1) || !body(x - 1, y));
        const double lit = edge ? 255 : light[c];
        out[c] = static_cast<unsigned char>(body(x, y) ? std::lround(lit)
                                            : next_to_body ? 0
                                                           : std::lround(kGroundDim * shrunk.at(x, y)[c]));
      }
    }
  return true;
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

// The crop as one path per colour, each a run of equal pixels in a row a closed rectangle of
// it; colours rounded to steps of 8 first, which no one sees at any size but which makes runs
// long and colours few. The picture pixels keep their 1.2 aspect, so the whole is square when
// the crop is 1.2 times as wide as it is tall.
constexpr int kSvgColourStep = 8;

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
  const auto colour_of = [&](int x, int y) {
    const unsigned char* rgb = crop.at(x, y);
    unsigned colour = 0;
    for (int c = 0; c < kChannels; ++c) {
      const int stepped = std::min(255, (rgb[c] + kSvgColourStep / 2) / kSvgColourStep * kSvgColourStep);
      colour = colour << 8 | static_cast<unsigned>(stepped);
    }
    return colour;
  };
  struct Path {
    std::string data;
    int x = 0, y = 0;  // where its last run started: each run moves from there
  };
  std::map<unsigned, Path> paths;  // by colour, each run in the order of the rows
  for (int y = 0; y < crop.height; ++y) {
    for (int x = 0; x < crop.width;) {
      const unsigned colour = colour_of(x, y);
      int end = x + 1;
      while (end < crop.width && colour_of(end, y) == colour) ++end;
      if (colour != 0) {
        Path& shape = paths[colour];
        char run[64];
        std::snprintf(run, sizeof run, "%c%d %gh%dv%gh-%dz", shape.data.empty() ? 'M' : 'm', x - shape.x,
                      (y - shape.y) * kPixelAspect, end - x, kPixelAspect, end - x);
        shape.data += run;
        shape.x = x;
        shape.y = y;
      }
      x = end;
    }
  }
  for (const auto& [colour, shape] : paths)
    std::fprintf(file, "<path fill=\"#%06x\" d=\"%s\"/>\n", colour, shape.data.c_str());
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
  char letter = 0;  // --letter L: the letter the crop shows, drawn by hand at the smallest sizes
  if (argc > 2 && std::string_view(argv[1]) == "--letter" && std::strlen(argv[2]) == 1) {
    letter = argv[2][0];
    argc -= 2;
    argv += 2;
  }
  if (argc < 6 || argc % 2 != 0) {
    std::fputs("usage: make_icon [--letter L] FRAME.png WxH+X+Y ICON.svg SIZE ICON.png [SIZE ICON.png ...]\n", stderr);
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
    const RgbImage shrunk = sharpened(shrink(outlines_widened(cropped, size), size));
    RgbImage drawn;
    if (!write_png(argv[i + 1], hand_drawn(shrunk, letter, drawn) ? drawn : shrunk)) return 1;
  }
  return 0;
}
