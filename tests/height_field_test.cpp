#include "core/height_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Whole 64001-byte maps, zeroed per test.
struct Maps : testing::Test {
  HeightMap h{};
  SlopeMap a{};
  SlopeMap b{};
};

TEST(NoiseGenerator, FirstValuesAndRange) {
  NoiseGenerator generator;
  const std::uint32_t expected[] = {0, 3, 86, 20, 27, 67, 31, 16, 37, 42};
  for (std::uint32_t e : expected) EXPECT_EQ(next_noise(generator, 100), e);
}

TEST_F(Maps, FillNoiseCoversTheByteBeyondTheScreen) {
  NoiseGenerator generator;
  fill_noise(h, generator);
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(h[1], 3);
  EXPECT_EQ(h[2], 86);
  EXPECT_LT(*std::max_element(h, h + kMapBytes), 100);
  NoiseGenerator again;
  for (int i = 0; i < kMapBytes; ++i) ASSERT_EQ(h[i], next_noise(again, 100)) << i;
  EXPECT_NE(generator.seed, 0u);
}

TEST_F(Maps, StampOnFlatGroundRaisesExactlyTheLogoCells) {
  stamp_logo(h, 2, 150);
  long raised = 0;
  for (int p = 0; p < kMapBytes; ++p) {
    ASSERT_TRUE(h[p] == 0 || h[p] == 150) << p;
    raised += h[p] == 150;
  }
  EXPECT_EQ(raised, 43 * 256);
  // The T's bar starts at column 8, row 60; the flat column after it is column 56.
  EXPECT_EQ(h[60 * 320 + 8], 150);
  EXPECT_EQ(h[60 * 320 + 7], 0);
  EXPECT_EQ(h[59 * 320 + 8], 0);
  EXPECT_EQ(h[60 * 320 + 55], 150);
  EXPECT_EQ(h[60 * 320 + 56], 0);
  EXPECT_EQ(h[139 * 320 + 24], 150);  // the T's stem reaches row 139
  EXPECT_EQ(h[140 * 320 + 24], 0);
  EXPECT_EQ(h[76 * 320 + 8], 0);      // below the bar, beside the stem
  EXPECT_EQ(h[139 * 320 + 311], 0);   // P's lower right cell is flat
  EXPECT_EQ(h[76 * 320 + 311], 150);  // P's bowl, last column
}

TEST_F(Maps, StampShiftsOldHeightsAndWrapsModulo256) {
  const int p = 60 * 320 + 8;
  h[p] = 99;
  h[p + 1] = 255;
  stamp_logo(h, 3, 100);
  EXPECT_EQ(h[p], 100 + 99 / 8);
  EXPECT_EQ(h[p + 1], 100 + 31);
  h[p] = 200;
  stamp_logo(h, 0, 100);
  EXPECT_EQ(h[p], (200 + 100) % 256);
}

TEST_F(Maps, SmoothingLeavesUniformMapsAndTheEdgesAlone) {
  smooth_pass(h);
  EXPECT_EQ(std::count(h, h + kMapBytes, 0), kMapBytes);
  std::memset(h, 100, sizeof h);
  smooth_pass(h);
  EXPECT_EQ(std::count(h, h + kMapBytes, 100), kMapBytes);
}

TEST_F(Maps, SmoothingWorksInPlaceOverTheLinearRange) {
  // One spike: its own value takes no part, and later pixels see this pass's new values.
  const int s = 50 * 320 + 50;
  h[s] = 200;
  for (int i : {0, 320, 63680, 64000}) h[i] = 77;  // outside the range
  smooth_pass(h);
  EXPECT_EQ(h[s - 320], 50);
  EXPECT_EQ(h[s - 1], 50);
  EXPECT_EQ(h[s], 25);        // (50 + 0 + 50 + 0) / 4
  EXPECT_EQ(h[s + 1], 9);     // (12 + 0 + 25 + 0) / 4, above it already smoothed to 12
  EXPECT_EQ(h[s + 319], 12);  // (50 + 0 + 0 + 0) / 4
  EXPECT_EQ(h[s + 320], 9);   // (25 + 0 + 12 + 0) / 4
  for (int i : {0, 320, 63680, 64000}) EXPECT_EQ(h[i], 77) << i;
}

TEST_F(Maps, SmoothingTakesTheRowAboveAsTheLeftNeighbourOfColumnZero) {
  h[2 * 320 + 319] = 160;  // below pixel (319, 1)
  smooth_pass(h);
  EXPECT_EQ(h[1 * 320 + 319], 40);
  EXPECT_EQ(h[2 * 320 + 0], 10);  // its left neighbour is pixel (319, 1)
}

TEST_F(Maps, SlopesXyAreLeftMinusRightAndAboveMinusBelow) {
  const int p = 10 * 320 + 20;
  h[p - 1] = 9;
  h[p + 1] = 2;
  h[p - 320] = 1;
  h[p + 320] = 7;
  h[5 * 320 + 5] = 200;  // difference beyond 8 bits
  slopes_xy(h, a, b);
  EXPECT_EQ(a[p], 7);
  EXPECT_EQ(b[p], -6);
  EXPECT_EQ(a[5 * 320 + 6], static_cast<std::int8_t>(200));  // stored as -56
  EXPECT_EQ(a[5 * 320 + 4], static_cast<std::int8_t>(-200));
  // Column 319's right neighbour is the first pixel of the next row.
  h[11 * 320] = 50;
  slopes_xy(h, a, b);
  EXPECT_EQ(a[10 * 320 + 319], -50);
}

TEST_F(Maps, SlopesXyTreatBelowTheMapAsTheBottomRowItself) {
  for (int x = 0; x < 320; ++x) {
    h[198 * 320 + x] = static_cast<std::uint8_t>(x % 7);
    h[199 * 320 + x] = static_cast<std::uint8_t>(x % 5);
  }
  h[64000] = 99;
  slopes_xy(h, a, b);
  for (int x = 1; x < 320; ++x) ASSERT_EQ(b[199 * 320 + x], x % 7 - x % 5) << x;
  EXPECT_EQ(a[199 * 320 + 319], h[199 * 320 + 318] - 99);  // reads the byte past the screen
  EXPECT_EQ(a[0], 0);                                      // row 0 and column 0 not written
  EXPECT_EQ(b[50 * 320], 0);
}

TEST_F(Maps, DiagonalSlopeIsUpperLeftMinusLowerRight) {
  for (int i = 0; i < kMapBytes; ++i) h[i] = static_cast<std::uint8_t>(i * 7);
  std::memset(a, 0x55, sizeof a);
  slope_diagonal(h, a);
  for (int i = 321; i < 63680; ++i) ASSERT_EQ(a[i], static_cast<std::int8_t>(h[i - 321] - h[i + 321])) << i;
  EXPECT_EQ(a[320], 0x55);
  EXPECT_EQ(a[63680], 0x55);
}

}  // namespace
