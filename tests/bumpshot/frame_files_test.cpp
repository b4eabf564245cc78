// Single frames as bumpshot writes them, read back with libpng and compared with the same frames
// drawn on the memory host in this process: PGM's raw light values, PNG's indices and palette.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/screen_map.h"
#include "tests/support/bumpshot_process.h"
#include "tests/support/capture_reference.h"
#include "tests/support/decoded_pictures.h"

namespace {

struct FrameCase {
  const char* program;
  long frame;
};

// Shared by the PGM and PNG tests, so both formats are checked against the same frames; a row
// added here costs a run of bumpshot in each.
const FrameCase kFrameCases[] = {{"bumpxy", 0}, {"bumpxy", 1000000}, {"bumpdiag", 3}, {"bumpsoft", 29}};

// Captures one frame into the scratch folder, expecting a quiet success and nothing else left.
bool capture_frame(const Scratch& scratch, const FrameCase& c, const std::string& file) {
  // The stream and folder checks only record a failure, while the exit code is returned, so that
  // the caller's ASSERT_TRUE stops before reading a file that may not exist.
  const ProcessResult run = bumpshot({c.program, std::to_string(c.frame), scratch.dir / file});
  EXPECT_EQ(run.out, "") << c.program << " " << c.frame;
  EXPECT_EQ(run.err, "") << c.program << " " << c.frame;
  EXPECT_EQ(scratch.entries(), std::set<std::string>{file}) << c.program << " " << c.frame;
  return run.exit_code == 0;
}

TEST(BumpshotFrames, PgmHoldsTheRawLightValuesOfTheFrame) {
  for (const FrameCase& c : kFrameCases) {
    Scratch scratch;
    ASSERT_TRUE(capture_frame(scratch, c, "frame.pgm"));
    const std::string bytes = read_file(scratch.dir / "frame.pgm");
    const std::string header = "P5\n320 200\n255\n";
    // The header is 15 bytes and one byte a pixel follows. This must be an assertion: the
    // comparison below takes its length from the expected frame and would read past the end of a
    // shorter file.
    ASSERT_EQ(bytes.size(), header.size() + kScreenPixels) << c.program << " " << c.frame;
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    const Frame expected = reference_frames(c.program, c.frame, c.frame)[0];
    // The cast matters where char is signed: a light value of 200 would otherwise be read as -56
    // and never match.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           reinterpret_cast<const std::uint8_t*>(bytes.data() + header.size())))
        << c.program << " frame " << c.frame;
  }
}

TEST(BumpshotFrames, PngDecodesToTheFrameIndicesWithTheRampPalette) {
  for (const FrameCase& c : kFrameCases) {
    Scratch scratch;
    ASSERT_TRUE(capture_frame(scratch, c, "frame.png"));
    PngImage image;
    ASSERT_TRUE(decode_png(scratch.dir / "frame.png", image)) << c.program << " " << c.frame;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.bit_depth, 8);
    EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
    // Stops here on a shorter palette, which the loop below would index past its end.
    ASSERT_EQ(image.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(image.palette[i], expected_colour(i)) << "entry " << i;
    // The indices are compared with the same reference frame as the PGM bytes, so a pixel's light
    // value is its palette index, unchanged.
    EXPECT_EQ(image.indices, reference_frames(c.program, c.frame, c.frame)[0]) << c.program << " " << c.frame;
  }
}

TEST(BumpshotFrames, PaletteIsTheRampWidenedToEightBits) {
  Scratch scratch;
  ASSERT_EQ(bumpshot({"bumpsoft", "0", scratch.dir / "f.png"}).exit_code, 0);
  PngImage image;
  ASSERT_TRUE(decode_png(scratch.dir / "f.png", image));
  // Written out as numbers, so they also hold expected_colour to account if it and the program
  // were wrong alike. The pairs 63 and 64, 189 and 190 pin both edges of the ramp: shifted by one
  // entry, it would put a colour where black is expected.
  const std::pair<int, Rgb> entries[] = {{0, {0, 0, 0}},      {63, {0, 0, 0}},        {64, {0, 0, 4}},
                                         {100, {36, 48, 77}}, {189, {125, 170, 255}}, {190, {0, 0, 0}},
                                         {255, {0, 0, 0}}};
  for (const auto& [index, rgb] : entries) EXPECT_EQ(image.palette.at(index), rgb) << "entry " << index;
}

}  // namespace
