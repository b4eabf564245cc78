// Pictures at a chosen size: the crisp 4:3 picture, letterboxed in black, as PNG and as a GIF of
// the nearest palette colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/layout.h"
#include "tests/support/bumpshot_process.h"
#include "tests/support/capture_reference.h"
#include "tests/support/decoded_pictures.h"

namespace {

// Runs bumpshot with a chosen size and compares the decoded file with a reference scaled from the
// captured frames. The PNG test first checks several shapes as a whole, bars included, then
// samples one large picture against the unscaled frame, which does not depend on the scaled
// reference. The GIF test cannot ask for equal pixels, since a palette holds few colours, so it
// bounds how far each pixel may lie from the scaled picture.
TEST(BumpshotSized, SizedPngIsTheCrispFourThreePictureLetterboxedInBlack) {
  struct Case {
    int width, height;
    PictureRect picture;  // where the 4:3 picture lies
  };
  // At 640x400 the height is the limit: 400 * 4 / 3 gives 533 columns, and half of the 107 left
  // over puts the picture at x = 53. At 400x600 the width is the limit, giving 300 rows with 150
  // above. At 2x2 the height of 1.5 is cut to 1 and the odd row goes below.
  const Case cases[] = {{1280, 960, {0, 0, 1280, 960}},
                        {640, 400, {53, 0, 533, 400}},
                        {400, 600, {0, 150, 400, 300}},
                        {2, 2, {0, 0, 2, 1}}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    Scratch scratch;
    const ProcessResult run = bumpshot({"--size", size, "bumpsoft", "29", scratch.dir / "big.png"});
    ASSERT_EQ(run.exit_code, 0) << size << ": " << run.err;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(decode_rgb_png(scratch.dir / "big.png", width, height, rgba)) << size;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(letterbox(c.width, c.height).x, c.picture.x) << size;
    EXPECT_EQ(letterbox(c.width, c.height).width, c.picture.width) << size;
    EXPECT_EQ(letterbox(c.width, c.height).height, c.picture.height) << size;
    const std::vector<std::uint8_t> expected = scaled_reference(reference_frames("bumpsoft", 29, 29)[0], c.width,
                                                                c.height);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole pictures of bytes.
    EXPECT_TRUE(rgba == expected) << size;
    // The bars are black; a pixel well inside a screen pixel is that pixel's colour exactly.
    const auto at = [&](int x, int y) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      return Rgb{p[0], p[1], p[2]};
    };
    // A bar exists just where the picture is inset; without this test x - 1 would index before the
    // row.
    if (c.picture.x > 0) {
      EXPECT_EQ(at(c.picture.x - 1, c.height / 2), (Rgb{0, 0, 0})) << size;
    }
    if (c.picture.y > 0) {
      EXPECT_EQ(at(c.width / 2, c.picture.y - 1), (Rgb{0, 0, 0})) << size;
    }
  }
  const Frame frame = reference_frames("bumpsoft", 29, 29)[0];
  Scratch scratch;
  // This run also covers the --size=WxH spelling, where the loop above passes the size as a
  // separate argument.
  ASSERT_EQ(bumpshot({"--size=1280x960", "bumpsoft", "29", scratch.dir / "big.png"}).exit_code, 0);
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(decode_rgb_png(scratch.dir / "big.png", width, height, rgba));
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; x += 5) {
      // Screen pixel (x, y) covers columns 4x..4x+3 and rows 4.8y..4.8y+4.8 of the picture.
      const int px = 4 * x + 1, py = (48 * y + 24) / 10;
      // The sample is taken near the middle of the block, away from edges where neighbouring rows
      // mix. For y = 7 the block spans rows 33.6 to 38.4 and py is 36.
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * width + px) * 4];
      EXPECT_EQ((Rgb{p[0], p[1], p[2]}), expected_colour(frame[y * 320 + x])) << x << "," << y;
    }
  }
}

TEST(BumpshotSized, SizedGifTakesTheNearestPaletteColourOfTheScaledPicture) {
  Scratch scratch;
  ASSERT_EQ(bumpshot({"--size", "640x480", "bumpdiag", "10-13", scratch.dir / "big.gif"}).exit_code, 0);
  Gif gif = decode_gif(scratch.dir / "big.gif");
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_EQ(gif->SHeight, 480);
  const std::vector<Frame> frames = reference_frames("bumpdiag", 10, 13);
  const std::vector<std::vector<Rgb>> shown = shown_frames(*gif);
  // Frames 10 to 13 leave images of 10 and 12, hence frames[2 * i] below. The count must hold
  // before that index is used.
  ASSERT_EQ(shown.size(), 2u) << "every other frame, at true speed";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::vector<std::uint8_t> scaled = scaled_reference(frames[2 * i], 640, 480);
    long worst = 0;
    for (std::size_t p = 0; p < shown[i].size(); ++p) {
      long distance = 0;
      // The distance is the sum of the three channel differences. The reference has four bytes a
      // pixel, so its alpha is stepped over.
      for (int k = 0; k < 3; ++k) distance += std::abs(shown[i][p][k] - scaled[4 * p + k]);
      worst = std::max(worst, distance);
      // The nearest entry is at most as far as the colour of either pixel the mix came from.
      if (distance > 90) {
        ADD_FAILURE() << "frame " << i << " pixel " << p << " is " << distance << " away";
        break;
      }
    }
    EXPECT_LE(worst, 90) << "frame " << i;
  }
}

}  // namespace
