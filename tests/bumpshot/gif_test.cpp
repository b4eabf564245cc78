// Animations as looping GIFs: every frame a viewer shows equals the frame drawn on the memory host,
// and the writer keeps made-up frames exact where they reach its corners.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "core/screen_map.h"
#include "tests/support/bumpshot_process.h"
#include "tests/support/capture_reference.h"
#include "tests/support/decoded_pictures.h"
#include "tools/bumpshot/gif_file.h"

namespace {

// Each case's pace: image k is due at k / images_mhz thousand seconds and shows frame
// floor(k x frames_mhz / images_mhz) of the range, which lasts (frames) / frames_mhz thousand seconds.
struct GifPace {
  const char* option;  // nullptr: the default
  long frames_mhz;     // the effect's frames a second as the file plays them, x 1000
  long images_mhz;     // images a second, x 1000
};
constexpr GifPace kTrueSpeed{nullptr, 70086, 35043};
constexpr GifPace kEveryFrame{"--every-frame", 50000, 50000};
constexpr GifPace kFps25{"--fps=25", 70086, 25000};

TEST(BumpshotGif, GifShowsItsFramesExactlyLoopingAtTheirTimes) {
  struct Case {
    const char* program;
    const char* frames;
    long first, last;
    GifPace pace;
    int images;
    bool raw = false;  // --size 320x200: the frames themselves; else 4:3, every fifth row twice
  };
  const Case cases[] = {{"bumpxy", "0-3", 0, 3, kEveryFrame, 4},
                        {"bumpdiag", "40-52", 40, 52, kTrueSpeed, 7},
                        {"bumpsoft", "7", 7, 7, kTrueSpeed, 1},
                        {"bumpsoft", "100-100", 100, 100, kEveryFrame, 1},
                        {"bumpsoft", "0-149", 0, 149, kTrueSpeed, 75},
                        {"bumpsoft", "0-149", 0, 149, kEveryFrame, 150},
                        {"bumpsoft", "10-49", 10, 49, kFps25, 14},
                        {"bumpxy", "0-3", 0, 3, kEveryFrame, 4, true},
                        {"bumpsoft", "0-149", 0, 149, kTrueSpeed, 75, true}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " " + c.frames + " " + (c.pace.option ? c.pace.option : "") +
                             (c.raw ? " --size 320x200" : "");
    const int height = c.raw ? 200 : 240;
    Scratch scratch;
    const fs::path output = scratch.dir / "clip.gif";
    std::vector<std::string> args = {c.program, c.frames, output};
    if (c.pace.option != nullptr) args.insert(args.begin(), c.pace.option);
    if (c.raw) args.insert(args.begin(), {"--size", "320x200"});
    const ProcessResult run = bumpshot(args);
    ASSERT_EQ(run.exit_code, 0) << what << ": " << run.err;
    EXPECT_EQ(read_file(output).substr(0, 6), "GIF89a") << what;
    Gif gif = decode_gif(output);
    ASSERT_TRUE(gif) << what;
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, height) << what;
    ASSERT_NE(gif->SColorMap, nullptr);
    // The ramp's 85 distinct colours, each once, in a table of 128 (a power of two).
    ASSERT_EQ(gif->SColorMap->ColorCount, 128) << what;
    std::set<Rgb> ramp, table;
    for (int i = 0; i < 256; ++i) ramp.insert(expected_colour(i));
    for (int i = 0; i < static_cast<int>(ramp.size()); ++i) {
      const GifColorType& colour = gif->SColorMap->Colors[i];
      table.insert(Rgb{colour.Red, colour.Green, colour.Blue});
    }
    EXPECT_EQ(table, ramp) << what;
    const std::vector<Frame> expected = reference_frames(c.program, c.first, c.last);
    ASSERT_EQ(gif->ImageCount, c.images) << what;
    EXPECT_EQ(loop_counts(gif->SavedImages[0]), std::vector<int>{0}) << what << ": loops for ever";
    int elapsed = 0;  // hundredths of a second
    for (int i = 0; i < gif->ImageCount; ++i) {
      const GifImageDesc& at = gif->SavedImages[i].ImageDesc;
      if (i == 0) {
        EXPECT_EQ((std::array{at.Left, at.Top, at.Width, at.Height}), (std::array{0, 0, 320, height})) << what;
      } else {
        EXPECT_TRUE(loop_counts(gif->SavedImages[i]).empty()) << what << " image " << i;
      }
      EXPECT_TRUE(at.Left >= 0 && at.Top >= 0 && at.Width > 0 && at.Height > 0 && at.Left + at.Width <= 320 &&
                  at.Top + at.Height <= height)
          << what << " image " << i << " lies inside the screen";
      EXPECT_FALSE(at.Interlace);
      EXPECT_EQ(at.ColorMap, nullptr) << "frames use the global palette";
      GraphicsControlBlock control{};
      ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK) << what << " image " << i;
      EXPECT_GE(control.DelayTime, 2) << what << " image " << i << ": browsers slow shorter ones to 1/10 s";
      EXPECT_NEAR(elapsed / 100.0, i * 1000.0 / c.pace.images_mhz, 0.010)
          << what << " image " << i << " starts on time";
      elapsed += control.DelayTime;
      EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << what << " image " << i;
      if (i == 0) {
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
      }
    }
    if (c.images > 1) {
      const double length = static_cast<double>(expected.size()) * 1000 / c.pace.frames_mhz;
      EXPECT_NEAR(elapsed / 100.0, length, 0.0051) << what << ": the range's length";
    }
    const std::vector<std::vector<Rgb>> shown = shown_frames(*gif);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const std::size_t frame = static_cast<std::size_t>(i * c.pace.frames_mhz / c.pace.images_mhz);
      EXPECT_EQ(shown[i], frame_colours(c.raw ? expected[frame] : tall_reference(expected[frame])))
          << what << " image " << i << ": frame " << c.first + frame;
    }
  }
}

// write_gif on made-up frames that reach its corners: an unchanged frame, a change of one
// pixel, frames that use all 256 indices, palette entries of the same colour; with a palette of
// 256 distinct colours (no index left to be transparent) and one of 193, which fits a table of
// 256 with entries to spare, and one of 3, whose table is 4 entries.
TEST(BumpshotGif, GifWriterKeepsEveryFrameExact) {
  struct PaletteCase {
    int blacks;   // entries 0 to blacks - 1 black, as the ramp's dark end; the rest distinct
    int modulus;  // entries repeat after this many
    int table;
  };
  for (const PaletteCase p : {PaletteCase{0, 256, 256}, PaletteCase{64, 256, 256}, PaletteCase{1, 3, 4}}) {
    Palette8 palette{};
    for (int i = 0; i < 256; ++i) {
      const int entry = i % p.modulus;
      const bool black = entry < p.blacks;
      palette[3 * i] = static_cast<std::uint8_t>(black ? 0 : entry);
      palette[3 * i + 1] = static_cast<std::uint8_t>(black ? 0 : 255 - entry);
      palette[3 * i + 2] = static_cast<std::uint8_t>(black ? 0 : entry / 2);
    }
    const auto make = [](auto pixel) {
      Frame frame(kScreenPixels);
      for (int i = 0; i < kScreenPixels; ++i) frame[i] = static_cast<std::uint8_t>(pixel(i % 320, i / 320));
      return frame;
    };
    const Frame gradient = make([](int x, int y) { return (x + y) % 256; });
    Frame one_pixel = gradient;
    one_pixel[123 * 320 + 45] ^= 0x80;
    const Frame shifted = make([](int x, int y) { return (x + y + 1) % 256; });
    const Frame corner = make([](int x, int y) { return x >= 300 && y >= 190 ? 200 : (x + y) % 256; });
    const Frame blacks = make([](int x, int y) { return (x * 7 + y) % 64; });
    const Frame lit = make([](int x, int y) { return x < 160 ? (x * 7 + y) % 64 : 100 + y % 50; });
    const std::vector<std::vector<Frame>> sequences = {{gradient, gradient, gradient},
                                                       {gradient, one_pixel, gradient},
                                                       {gradient, shifted, gradient},
                                                       {gradient, corner, corner, gradient},
                                                       {blacks, lit, blacks}};
    for (std::size_t s = 0; s < sequences.size(); ++s) {
      const std::vector<Frame>& frames = sequences[s];
      Scratch scratch;
      const fs::path path = scratch.dir / "made.gif";
      std::FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::size_t next = 0;
      const AnimationTiming timing = animation_timing(kGifEveryFrame, frames.size(), kGifTicksPerSecond,
                                                      kShortestGifDelay);
      const bool written = write_gif(file, palette, 320, 200, timing, [&] { return frames[next++].data(); });
      std::fclose(file);
      ASSERT_TRUE(written) << "palette of " << p.table << ", sequence " << s;
      Gif gif = decode_gif(path);
      ASSERT_TRUE(gif) << "palette of " << p.table << ", sequence " << s;
      ASSERT_EQ(gif->ImageCount, static_cast<int>(frames.size()))
          << "palette of " << p.table << ", sequence " << s;
      EXPECT_EQ(gif->SColorMap->ColorCount, p.table) << "palette of " << p.table << ", sequence " << s;
      const std::vector<std::vector<Rgb>> shown = shown_frames(*gif);
      for (std::size_t i = 0; i < frames.size(); ++i) {
        std::vector<Rgb> colours;
        for (const std::uint8_t index : frames[i])
          colours.push_back({palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]});
        EXPECT_EQ(shown[i], colours) << "palette of " << p.table << ", sequence " << s << " frame " << i;
      }
      if (s == 1) {
        const GifImageDesc& at = gif->SavedImages[1].ImageDesc;
        EXPECT_EQ((std::array{at.Left, at.Top, at.Width, at.Height}), (std::array{45, 123, 1, 1}))
            << "only the changed pixel is stored";
      }
    }
  }
}

// The GIF's compression against the standard optimiser's best on the same file: within 0.5%.
TEST(BumpshotGif, GifIsWithinHalfAPercentOfGifsicleAtItsBest) {
  if (std::system("gifsicle --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gifsicle is not installed (./dev test installs Debian's gifsicle)";
  }
  Scratch scratch;
  const fs::path ours = scratch.dir / "soft.gif", optimised = scratch.dir / "optimised.gif";
  ASSERT_EQ(bumpshot({"bumpsoft", "0-149", ours}).exit_code, 0);
  const std::string command = "gifsicle -O3 '" + ours.string() + "' -o '" + optimised.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const double size = static_cast<double>(fs::file_size(ours)),
               best = static_cast<double>(fs::file_size(optimised));
  EXPECT_LE(size, best * 1.005) << size << " bytes, gifsicle -O3 " << best;
}

}  // namespace
