/*
 * Checks the layout arithmetic against tables of worked sizes. The bars are tested by properties
 * instead: with the picture they must add up to the output's area, overlap nowhere and stay inside
 * it.
 */
#include "picture/layout.h"

#include <gtest/gtest.h>

namespace {

void expect_rect(PictureRect actual, PictureRect expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
}

long area(PictureRect r) { return static_cast<long>(r.width) * r.height; }

// Strict comparisons count rectangles that only share an edge as separate, as a bar and the
// picture do; an empty bar lying on the picture's edge passes too.
bool overlaps(PictureRect a, PictureRect b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(WindowLayout, LetterboxIsTheLargestCentred4By3Picture) {
  const struct {
    int width, height;
    PictureRect picture;
  } cases[] = {
      {1280, 960, {0, 0, 1280, 960}},     // exactly 4:3
      {1600, 960, {160, 0, 1280, 960}},   // wide: bars left and right
      {1280, 1200, {0, 120, 1280, 960}},  // tall: bars above and below
      {1001, 750, {0, 0, 1000, 750}},     // one spare column goes to the right
      {321, 200, {27, 0, 266, 200}},     {3840, 2160, {480, 0, 2880, 2160}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    expect_rect(letterbox(c.width, c.height), c.picture);
  }
}

TEST(WindowLayout, BarsAndPictureTileTheWindow) {
  const int sizes[][2] = {{1280, 960}, {1600, 960}, {1280, 1200}, {1001, 750}, {321, 200}, {700, 900}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    const PictureRect picture = letterbox(size[0], size[1]);
    const LetterboxBars bars = letterbox_bars(size[0], size[1]);
    // Equal areas alone could hide a gap behind an overlap; with the overlap and bounds checks
    // below, they prove each pixel is covered exactly once.
    EXPECT_EQ(area(picture) + area(bars.first) + area(bars.second), static_cast<long>(size[0]) * size[1]);
    for (const PictureRect bar : {bars.first, bars.second}) {
      EXPECT_FALSE(overlaps(bar, picture));
      EXPECT_TRUE(bar.x >= 0 && bar.y >= 0 && bar.x + bar.width <= size[0] && bar.y + bar.height <= size[1]);
    }
    EXPECT_FALSE(overlaps(bars.first, bars.second));
  }
}

TEST(WindowLayout, PrescaleIsTheLargestWholeFactorThatOnlyEnlarges) {
  // 1279 / 320 rounds down to 3, since a factor of 4 needs 1280 pixels; 100 / 320 gives 0, which
  // is raised to 1.
  const int cases[][2] = {{1280, 4}, {1279, 3}, {1600, 5}, {2880, 9}, {320, 1}, {100, 1}};
  for (const auto& c : cases) EXPECT_EQ(prescale_factor(c[0]), c[1]) << "width " << c[0];
}

TEST(WindowLayout, OpensAt1280By960OrSmallerOnASmallDesktop) {
  // At 640x480 both limits meet at a height of 432. At 100x100 they give 67, so the minimum height
  // of 120 wins and the window exceeds the usable area.
  const struct {
    int usable_width, usable_height;
    int width, height;
  } cases[] = {
      {1600, 1200, 1280, 960}, {1920, 1040, 1248, 936}, {3840, 2100, 1280, 960},
      {1366, 728, 872, 654},   {640, 480, 576, 432},    {100, 100, 160, 120},
  };
  for (const auto& c : cases) {
    const PictureRect size = opening_size(c.usable_width, c.usable_height);
    EXPECT_EQ(size.width, c.width) << c.usable_width << "x" << c.usable_height;
    EXPECT_EQ(size.height, c.height) << c.usable_width << "x" << c.usable_height;
  }
}

}  // namespace
