#include "picture/crisp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "picture/layout.h"

namespace {

// The picture as a graphics processor makes it: nearest-neighbour prescale by the whole factor,
// then a linear filter sampled at each output pixel's centre, edges clamped. One channel.
double reference_sample(const FrameBuffer& screen, const std::uint32_t (&colours)[256], int width, int height,
                        int x, int y, int shift) {
  const int factor = prescale_factor(width);
  const int texels_x = kScreenWidth * factor, texels_y = kScreenHeight * factor;
  const double u = std::max(0.0, (x + 0.5) * texels_x / width - 0.5);
  const double v = std::max(0.0, (y + 0.5) * texels_y / height - 0.5);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  const int u1 = std::min(u0 + 1, texels_x - 1), v1 = std::min(v0 + 1, texels_y - 1);
  auto texel = [&](int tu, int tv) {
    return static_cast<double>(colours[screen[(tv / factor) * kScreenWidth + tu / factor]] >> shift & 0xFF);
  };
  const double top = texel(u0, v0) * (1 - (u - u0)) + texel(u1, v0) * (u - u0);
  const double bottom = texel(u0, v1) * (1 - (u - u0)) + texel(u1, v1) * (u - u0);
  return top * (1 - (v - v0)) + bottom * (v - v0);
}

struct Fixture {
  FrameBuffer screen;
  std::uint32_t colours[256];
  Fixture() {
    // Every pixel differs from its neighbours on all three channels, so edges show on any axis.
    for (int p = 0; p < kScreenPixels; ++p)
      screen[p] = static_cast<std::uint8_t>((p * 37 + p / kScreenWidth * 11) & 0xFF);
    for (int i = 0; i < 256; ++i)
      colours[i] = 0xFF000000u | (i * 0x010000u) | ((255 - i) * 0x0100u) | ((i * 7) & 0xFF);
  }
};

TEST(CrispScale, MatchesTheTwoStepTextureScale) {
  static Fixture fixture;
  const int sizes[][2] = {{1280, 960}, {1000, 750}, {640, 480}, {2880, 2160}, {266, 200}};
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    CrispScale scale;
    prepare_crisp_scale(scale, width, height);
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) * height);
    crisp_scale(scale, fixture.screen, fixture.colours, reinterpret_cast<std::uint8_t*>(picture.data()),
                width * 4);
    int worst = 0;
    for (int y = 0; y < height; y += 7) {
      for (int x = 0; x < width; x += 3) {
        for (const int shift : {0, 8, 16, 24}) {
          const double expected = reference_sample(fixture.screen, fixture.colours, width, height, x, y, shift);
          const int actual = picture[static_cast<std::size_t>(y) * width + x] >> shift & 0xFF;
          worst = std::max(worst, static_cast<int>(std::lround(std::fabs(actual - expected))));
        }
      }
    }
    EXPECT_LE(worst, 2);  // 8-bit weights and two roundings
  }
}

TEST(CrispScale, EveryScreenRowGetsTheSameBandOfSolidRows) {
  // 960 rows for 200: 4.8 each. A crisp picture gives every screen row 3 or 4 unmixed rows and at
  // most two mixed rows at each edge, never one row thick and the next six.
  const std::vector<ScaleTap> taps = scale_taps(960, kScreenHeight, prescale_factor(1280));
  std::vector<int> solid(kScreenHeight, 0), mixed(kScreenHeight, 0);
  for (const ScaleTap& tap : taps) (tap.weight == 0 ? solid : mixed)[tap.first] += 1;
  for (int row = 0; row < kScreenHeight; ++row) {
    EXPECT_TRUE(solid[row] == 3 || solid[row] == 4) << "screen row " << row << ": " << solid[row];
    EXPECT_LE(mixed[row], 2) << "screen row " << row;
  }
}

TEST(CrispScale, WholeFactorWidthsCopyColumnsWithoutMixing) {
  const std::vector<ScaleTap> taps = scale_taps(1280, kScreenWidth, 4);
  for (int x = 0; x < 1280; ++x) {
    EXPECT_EQ(taps[x].first, x / 4);
    EXPECT_EQ(taps[x].weight, 0);
  }
}

TEST(CrispScale, TheStreamingScaleWritesTheSameBytesAndNothingOutsideThePicture) {
  static Fixture fixture;
  // Sizes with whole and broken factors, rows that start on every alignment (a pitch that is not
  // a multiple of 16, an origin off by a pixel or by a byte), and the same scale run twice.
  const struct {
    int width, height, pitch_padding, origin_offset;
  } cases[] = {{1280, 960, 0, 0},  {1920, 1440, 0, 0}, {1000, 750, 12, 4}, {640, 480, 4, 8}, {266, 200, 0, 12},
               {1402, 1051, 8, 1}, {321, 240, 3, 3},   {2880, 2160, 0, 4}, {1, 1, 0, 0},     {5, 3, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " padding " << c.pitch_padding << " offset "
                                    << c.origin_offset);
    const int pitch = c.width * 4 + c.pitch_padding;
    const std::size_t bytes = static_cast<std::size_t>(pitch) * c.height + c.origin_offset;
    CrispScale plain, streaming;
    prepare_crisp_scale(plain, c.width, c.height);
    prepare_crisp_scale(streaming, c.width, c.height);
    std::vector<std::uint8_t> expected(bytes, 0xA5), actual(bytes, 0xA5);
    crisp_scale(plain, fixture.screen, fixture.colours, expected.data() + c.origin_offset, pitch);
    for (int run = 0; run < 2; ++run) {
      crisp_scale_streaming(streaming, fixture.screen, fixture.colours, actual.data() + c.origin_offset, pitch);
      ASSERT_TRUE(actual == expected) << "run " << run;
    }
  }
}

TEST(CrispScale, TheStreamingScaleFollowsANewScreenAndPalette) {
  Fixture fixture;
  CrispScale plain, streaming;
  prepare_crisp_scale(plain, 1000, 750);
  prepare_crisp_scale(streaming, 1000, 750);
  std::vector<std::uint8_t> expected(1000 * 750 * 4), actual(1000 * 750 * 4);
  crisp_scale_streaming(streaming, fixture.screen, fixture.colours, actual.data(), 4000);
  fixture.screen[kScreenPixels - 1] ^= 0x55;  // the last pixel only: a kept row would miss it
  fixture.colours[fixture.screen[0]] = 0x12345678u;
  crisp_scale(plain, fixture.screen, fixture.colours, expected.data(), 4000);
  crisp_scale_streaming(streaming, fixture.screen, fixture.colours, actual.data(), 4000);
  EXPECT_TRUE(actual == expected);
}

TEST(CrispScale, TheStreamingScaleRedrawsExactlyTheRowsOfChangedScreenRows) {
  // A picture drawn once, then the screen changes in some rows: with those rows marked changed
  // the picture in memory becomes the new one, and rows drawn only from unchanged screen rows
  // are not written at all (a mark over them would show).
  const struct {
    int width, height;
    std::vector<int> changed;
  } cases[] = {{1280, 960, {0}},
               {1280, 960, {199}},
               {1000, 750, {57, 58, 120}},
               {266, 200, {}},
               {1402, 1051, {3, 100, 101, 102, 198}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Fixture before, after;
    bool unchanged[kScreenHeight];
    std::fill(unchanged, unchanged + kScreenHeight, true);
    for (const int row : c.changed) {
      for (int x = 0; x < kScreenWidth; ++x) after.screen[row * kScreenWidth + x] ^= 0x5A;
      unchanged[row] = false;
    }
    const int pitch = c.width * 4;
    CrispScale plain, streaming;
    prepare_crisp_scale(plain, c.width, c.height);
    prepare_crisp_scale(streaming, c.width, c.height);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(pitch) * c.height), actual(expected.size());
    crisp_scale(plain, after.screen, after.colours, expected.data(), pitch);
    crisp_scale_streaming(streaming, before.screen, before.colours, actual.data(), pitch);
    crisp_scale_streaming(streaming, after.screen, after.colours, actual.data(), pitch, unchanged);
    EXPECT_TRUE(actual == expected);
    // Unwritten rows keep whatever the memory held: a marked row stays marked.
    std::vector<std::uint8_t> marked(expected.size(), 0xEE);
    crisp_scale_streaming(streaming, after.screen, after.colours, marked.data(), pitch, unchanged);
    for (int y = 0; y < c.height; ++y) {
      const ScaleTap tap = streaming.rows[y];
      const bool redrawn = !unchanged[tap.first] || (tap.weight != 0 && !unchanged[tap.second]);
      const std::uint8_t* row = marked.data() + static_cast<std::size_t>(y) * pitch;
      const bool written = !std::all_of(row, row + pitch, [](std::uint8_t b) { return b == 0xEE; });
      EXPECT_EQ(written, redrawn) << "picture row " << y;
    }
  }
}

}  // namespace
