/*
 * Paints synthetic frame sequences and checks the analysis against answers that can be worked out
 * by hand. Each case describes a centred patch and a list of colour changes; analyse plays it
 * frame by frame into a fresh FlashAnalysis, and the test compares the worst window and the
 * longest passing window with the expected values. Two smaller tests pin down the window length
 * and the colour formulas on which those answers rest.
 */
#include "tools/flash/flash_analysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr double kRate = 70.086;

// The colours the sequences are painted in, with their relative luminance.
enum Colour : std::uint8_t {
  kBlack,      // 0
  kWhite,      // 1
  kRed,        // 0.2126, saturated
  kMidGrey,    // 127: 0.212, as bright as the red
  kPaleGrey,   // 237: 0.846
  kDarkGrey,   // 63: 0.050
  kDimGrey,    // 97: 0.120, 0.07 above the dark grey
  // Stays last, since the ramp's eight entries run on from it to kFadeFirst + 7.
  kFadeFirst,  // a ramp of 8 greys from black to white follows
};

Palette8 test_palette() {
  // Zeroed, so kBlack needs no call to set.
  Palette8 palette{};
  const auto set = [&](int entry, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    palette[3 * entry] = r;
    palette[3 * entry + 1] = g;
    palette[3 * entry + 2] = b;
  };
  set(kWhite, 255, 255, 255);
  set(kRed, 255, 0, 0);
  set(kMidGrey, 127, 127, 127);
  set(kPaleGrey, 237, 237, 237);
  set(kDarkGrey, 63, 63, 63);
  set(kDimGrey, 97, 97, 97);
  for (int i = 0; i < 8; ++i) {
    // Gives 31, 63, 95 and so on up to 255, so the ramp ends on full white and leaves black to
    // kBlack.
    const auto level = static_cast<std::uint8_t>(255 * (i + 1) / 8);
    set(kFadeFirst + i, level, level, level);
  }
  return palette;
}

struct Change {
  int frame;
  std::uint8_t colour;
};

// A square wave: `from` at first, then `to` and back at every `every` frames, `count` changes.
std::vector<Change> toggles(std::uint8_t from, std::uint8_t to, int every, int count) {
  std::vector<Change> changes{{0, from}};
  // Odd changes go to `to` and even ones back, so an even count ends on `from`.
  for (int i = 1; i <= count; ++i) changes.push_back({i * every, i % 2 == 1 ? to : from});
  return changes;
}

// Black to white and back through the ramp, each way over 8 frames, `count` ways.
std::vector<Change> fades(int count) {
  std::vector<Change> changes{{0, kBlack}};
  for (int way = 0; way < count; ++way) {
    for (int step = 0; step < 8; ++step) {
      // Up runs 0 to 7. Down starts at 6, as 7 is already showing, and its last step, -1, stands
      // for black. Each way makes one transition: up at grey 95 (0.114), the first at least 0.1
      // above black, and down at 223 (0.74), the first below 0.8.
      const int level = way % 2 == 0 ? step : 6 - step;
      changes.push_back({1 + way * 8 + step, static_cast<std::uint8_t>(level < 0 ? kBlack : kFadeFirst + level)});
    }
  }
  return changes;
}

struct Case {
  const char* name;
  int width, height;  // the patch that changes, centred; black around it
  std::vector<Change> changes;
  int frames;
  double rate;
  bool general_over, red_over;
  double most_flashes, red_most_flashes;
  int longest_passing;  // of a window of at most 71 changes
};

FlashAnalysis analyse(const Case& c) {
  const Palette8 palette = test_palette();
  FlashAnalysis analysis;
  static FrameBuffer frame;
  std::uint8_t colour = kBlack;
  // The changes are walked once, so they must be sorted by frame; a colour holds until the next
  // change.
  std::size_t next = 0;
  for (int f = 0; f < c.frames; ++f) {
    while (next < c.changes.size() && c.changes[next].frame == f) colour = c.changes[next++].colour;
    // Cleared in full each time, because the static buffer still holds the last frame, perhaps
    // from a case with a larger patch.
    std::memset(frame, kBlack, sizeof frame);
    const int left = (kScreenWidth - c.width) / 2, top = (kScreenHeight - c.height) / 2;
    for (int y = top; y < top + c.height; ++y) std::memset(frame + y * kScreenWidth + left, colour, c.width);
    analysis.add_frame(frame, palette);
  }
  return analysis;
}

TEST(FlashAnalysis, KnownSequencesGetTheirVerdicts) {
  // Changes every 8 frames fall on 8, 16 and so on to 64. Seven of them span changes 8 to 56,
  // which is 49, so a window of 48 is the longest that passes. At half the rate the window is 36
  // changes and catches five, or 2.5 flashes. A 40x40 patch fills 1600 of a field's 7169 pixels
  // (22%), a 45x45 one 2025 (28%).
  const Case cases[] = {
      {"a whole field flashing 4 times in a second", 320, 200, toggles(kBlack, kWhite, 8, 8), 140, kRate, true,
       false, 4, 0, 48},
      {"3 times in a second", 320, 200, toggles(kBlack, kWhite, 10, 6), 140, kRate, false, false, 3, 0, 71},
      {"4 times at half the rate", 320, 200, toggles(kBlack, kWhite, 8, 8), 140, kRate / 2, false, false, 2.5, 0,
       48},
      {"the same 8 changes spread over two seconds", 320, 200, toggles(kBlack, kWhite, 17, 8), 150, kRate, false,
       false, 2.5, 0, 71},
      {"a spot under a quarter of a field", 40, 40, toggles(kBlack, kWhite, 8, 8), 140, kRate, false, false, 4, 0,
       71},
      {"a patch just over a quarter of a field", 45, 45, toggles(kBlack, kWhite, 8, 8), 140, kRate, true, false, 4,
       0, 48},
      {"saturated red against a grey as bright", 320, 200, toggles(kMidGrey, kRed, 8, 8), 140, kRate, false, true,
       0, 4, 48},
      {"saturated red against black", 320, 200, toggles(kBlack, kRed, 8, 8), 140, kRate, true, true, 4, 4, 48},
      {"changes of less than 0.1", 320, 200, toggles(kDarkGrey, kDimGrey, 8, 8), 140, kRate, false, false, 0, 0,
       71},
      {"the darker side at 0.8 or more", 320, 200, toggles(kWhite, kPaleGrey, 8, 8), 140, kRate, false, false, 0,
       0, 71},
      {"fades over 8 frames each count once", 320, 200, fades(8), 140, kRate, true, false, 4, 0, 48},
  };
  for (const Case& c : cases) {
    const FlashAnalysis analysis = analyse(c);
    const WindowReport worst = analysis.worst_window(c.rate);
    EXPECT_EQ(worst.general.over(), c.general_over) << c.name << ": share " << worst.general.share;
    EXPECT_EQ(worst.red.over(), c.red_over) << c.name << ": share " << worst.red.share;
    // Half of a whole count is exact in a double, so equality needs no tolerance.
    EXPECT_EQ(worst.general.most_flashes(), c.most_flashes) << c.name;
    EXPECT_EQ(worst.red.most_flashes(), c.red_most_flashes) << c.name;
    // This does not depend on the case's rate: the half-rate case is under the limit in its own
    // window of 36, yet its answer is still 48.
    EXPECT_EQ(analysis.longest_passing_window(71), c.longest_passing) << c.name;
  }
}

TEST(FlashAnalysis, AFieldIs107By67FramePixelsAndAWindowOneSecondOfChanges) {
  EXPECT_EQ(kFieldPixels, 107 * 67);
  // Fractions round up, a whole 35 stays as it is, and 0.5 is held at the minimum of 1.
  const double rates[][2] = {{70.086, 71}, {35.043, 36}, {35, 35}, {1, 1}, {0.5, 1}};
  for (const auto& r : rates) EXPECT_EQ(window_frames_at(r[0]), r[1]) << r[0];
}

TEST(FlashAnalysis, LuminanceAndRedAreThoseOfSrgb) {
  // The last two colours lie on either side of the red limit, both with a sum of 255: 204 * 5 =
  // 1020 just meets 255 * 4, while 200 * 5 = 1000 falls short.
  const struct {
    Colour8 colour;
    double luminance;
    bool red;
  } cases[] = {{{0, 0, 0}, 0, false},         {{255, 255, 255}, 1, false},      {{255, 0, 0}, 0.2126, true},
               {{0, 255, 0}, 0.7152, false},  {{127, 127, 127}, 0.2122, false}, {{204, 26, 25}, 0.1365, true},
               {{200, 30, 25}, 0.1328, false}};
  for (const auto& c : cases) {
    // The tolerance leaves room for expected values rounded to four decimals.
    EXPECT_NEAR(relative_luminance(c.colour), c.luminance, 5e-4) << int{c.colour.red};
    EXPECT_EQ(saturated_red(c.colour), c.red) << int{c.colour.red} << "," << int{c.colour.green};
  }
}

}  // namespace
