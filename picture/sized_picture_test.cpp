#include "picture/sized_picture.h"

#include <gtest/gtest.h>

namespace {

TEST(SizedPicture, AScreenshotIsTheWindowsPictureExactly4By3AndNeverBelow1280By960) {
  const struct {
    int window_width, window_height;
    int width, height;
  } cases[] = {
      {1280, 960, 1280, 960},                              // the window as it opens
      {640, 480, 1280, 960},                               // a small window still gives a picture worth sharing
      {1600, 900, 1280, 960},                              // 1200x900 shown: below 960 rows
      {1400, 1000, 1332, 999},                             // 1333x1000 shown: cut to a height that 3 divides
      {1920, 1080, 1440, 1080},                            // full screen on a 16:9 desktop
      {3840, 2160, 2880, 2160}, {1600, 1300, 1600, 1200},  // tall: bars above and below are not part of it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window_width << "x" << c.window_height);
    const PictureRect size = screenshot_picture_size(letterbox(c.window_width, c.window_height));
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.width * 3, size.height * 4);
    const PictureRect inside = letterbox(size.width, size.height);
    EXPECT_TRUE(inside.x == 0 && inside.y == 0 && inside.width == size.width && inside.height == size.height)
        << "no bar in the file";
  }
}

TEST(SizedPicture, BarsAreOpaqueBlackAndThePictureHoldsThePalettesColours) {
  FrameBuffer screen;
  for (int i = 0; i < kScreenPixels; ++i) screen[i] = static_cast<std::uint8_t>(1 + (i % kScreenWidth) / 160);
  Palette8 palette{};
  palette[3 * 1] = 200;      // entry 1: red, the left half
  palette[3 * 2 + 2] = 100;  // entry 2: blue, the right half
  ScaledPicture scaled;
  prepare_scaled_picture(scaled, 1000, 600, palette);  // 800x600 inside, bars of 100 columns
  const std::uint8_t* rgba = scale_frame(scaled, screen);
  const auto pixel = [&](int x, int y) { return rgba + (static_cast<std::size_t>(y) * 1000 + x) * 4; };
  for (const int x : {0, 99, 900, 999}) {
    EXPECT_EQ(pixel(x, 300)[0] | pixel(x, 300)[1] | pixel(x, 300)[2], 0) << "bar column " << x;
    EXPECT_EQ(pixel(x, 300)[3], 255) << "bar column " << x;
  }
  EXPECT_EQ(pixel(100, 0)[0], 200);
  EXPECT_EQ(pixel(899, 599)[2], 100);
  EXPECT_EQ(pixel(899, 599)[3], 255);
}

}  // namespace
