// Whole frames of the three programs on the memory host, against figures worked out from the
// arithmetic by hand and by an independent model, and a digest of every byte, which a
// rearrangement of the same bytes does not keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/display_port.h"
#include "host/memory/memory_host.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpsoft/render_linear.h"
#include "programs/bumpxy/bumpxy.h"
#include "tests/support/effect_harness.h"

namespace {

constexpr int kRow199 = 199 * 320;

// One expected frame. The zeros and the sum cover only the area that expect_frames measures, while
// the digest takes in the whole screen, so a stray write outside that area still shows.
struct FrameCase {
  long frame;
  long zeros;
  long sum;
  int centre;            // pixel (160, 100)
  std::uint64_t digest;  // frame_digest of the whole screen
};

// Over the rows [first_row, end_row), columns 1 to 319: the drawing area of render_sweep.
FrameFigures drawn_figures(const FrameBuffer& screen, int first_row, int end_row) {
  FrameFigures total{0, 0};
  for (int y = first_row; y < end_row; ++y) {
    const FrameFigures row = figures(screen, y * 320 + 1, y * 320 + 320);
    total.zeros += row.zeros;
    total.sum += row.sum;
  }
  return total;
}

// Sweep programs are measured over columns 1 to 319 of rows 1 to 198, bumpsoft over its
// linear range 321 to 63679.
void expect_frames(const EffectProgram& program, const FrameCase (&cases)[3], bool linear) {
  for (const FrameCase& c : cases) {
    start_in_memory(program);
    draw_frame(program, c.frame);
    // Row 199 stays out of both ranges: the sweep figures stop before it and the linear range ends
    // at pixel 63680, where that row begins.
    const FrameFigures f = linear ? figures(memory_host::screen(), 321, 63680)
                                  : drawn_figures(memory_host::screen(), 1, 199);
    EXPECT_EQ(f.zeros, c.zeros) << program.name << " frame " << c.frame;
    EXPECT_EQ(f.sum, c.sum) << program.name << " frame " << c.frame;
    EXPECT_EQ(pixel(memory_host::screen(), 160, 100), c.centre) << program.name << " frame " << c.frame;
    const std::uint64_t digest = frame_digest(memory_host::screen());
    EXPECT_EQ(digest, c.digest) << program.name << " frame " << c.frame << ": digest " << std::hex << std::showbase
                                << digest;
  }
}

template <typename Map>
std::pair<int, int> span(const Map& map, int first, int end) {
  // Both ends are dereferenced, so the range must not be empty. The result holds int, which lets
  // signed slopes and unsigned heights compare with the same kind of pair.
  const auto [lo, hi] = std::minmax_element(map + first, map + end);
  return {*lo, *hi};
}

// ---- bumpxy ----

TEST(Bumpxy, WholeFrames) {
  const FrameCase cases[] = {{0, 2104, 5469321, 185, 0x34aa6d465536ce75},
                             {1, 10206, 5092125, 153, 0x0d580fcbdcd9cad3},
                             {3, 27211, 3707907, 87, 0x8356ef3437b90f24}};
  expect_frames(bumpxy::program, cases, false);
}

TEST(Bumpxy, PixelsAboveTheLogo) {
  const int expected[][3] = {{0, 98, 110}, {1, 126, 141}, {3, 136, 145}};  // frame, (100,30), (100,50)
  for (const auto& e : expected) {
    start_in_memory(bumpxy::program);
    draw_frame(bumpxy::program, e[0]);
    EXPECT_EQ(pixel(memory_host::screen(), 100, 30), e[1]) << e[0];
    EXPECT_EQ(pixel(memory_host::screen(), 100, 50), e[2]) << e[0];
  }
}

TEST(Bumpxy, ReliefAndSlopeRanges) {
  start_in_memory(bumpxy::program);
  const bumpxy::Maps maps = bumpxy::built_maps();
  const HeightMap& h = *maps.heights;
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(h[1], 3);
  EXPECT_EQ(h[30 * 320 + 100], 45);
  EXPECT_EQ(span(h, 0, kMapBytes), std::make_pair(0, 107));
  // Over rows 1 to 198, columns 1 to 319.
  int x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
  for (int y = 1; y <= 198; ++y) {
    const auto [xl, xh] = span(*maps.slopes_x, y * 320 + 1, y * 320 + 320);
    const auto [yl, yh] = span(*maps.slopes_y, y * 320 + 1, y * 320 + 320);
    x_lo = std::min(x_lo, xl), x_hi = std::max(x_hi, xh), y_lo = std::min(y_lo, yl), y_hi = std::max(y_hi, yh);
  }
  EXPECT_EQ(std::make_pair(x_lo, x_hi), std::make_pair(-56, 57));
  EXPECT_EQ(std::make_pair(y_lo, y_hi), std::make_pair(-55, 54));
  // Row 199 is checked apart because its wider range, -90 to 97, would swallow the -56 to 57 of
  // the rows above.
  EXPECT_EQ(span(*maps.slopes_x, kRow199 + 1, kRow199 + 320), std::make_pair(-90, 97));
  // One request more than bumpdiag and bumpsoft make: this program keeps separate slopes for the
  // two axes.
  EXPECT_EQ(memory_host::map_requests(), 4);
}

TEST(Bumpxy, SameRunTwiceSamePictures) {
  static FrameBuffer first;
  start_in_memory(bumpxy::program);
  draw_frame(bumpxy::program, 7);
  // The picture has to be copied out before the restart, since the second run draws on the host's
  // screen too.
  std::memcpy(first, memory_host::screen(), sizeof first);
  start_in_memory(bumpxy::program);
  draw_frame(bumpxy::program, 7);
  EXPECT_EQ(std::memcmp(first, memory_host::screen(), sizeof first), 0);
}

TEST(AllPrograms, SkippedFramesLandOnTheSameLightAsDrawnOnes) {
  static FrameBuffer drawn;
  for (const EffectProgram* program : {&bumpxy::program, &bumpdiag::program, &bumpsoft::program}) {
    start_in_memory(*program);
    // Frames count from 0, so these 251 calls end on frame 250, the one draw_frame is asked for
    // below. The pictures agree only if a skipped frame moves the angles as far as a drawn one.
    for (int frame = 0; frame <= 250; ++frame) program->frame(frame_buffer());
    std::memcpy(drawn, memory_host::screen(), sizeof drawn);
    start_in_memory(*program);
    draw_frame(*program, 250);
    EXPECT_EQ(std::memcmp(drawn, memory_host::screen(), sizeof drawn), 0) << program->name;
  }
}

// ---- bumpdiag ----

TEST(Bumpdiag, WholeFrames) {
  const FrameCase cases[] = {{0, 3082, 5330529, 189, 0x9f9dc34d8f8f09ba},
                             {1, 10857, 4974807, 152, 0x7b0564172fd1af4a},
                             {3, 27478, 3659996, 86, 0xdb1ddbf67ccfeebf}};
  expect_frames(bumpdiag::program, cases, false);
}

TEST(Bumpdiag, ReliefAndSlopeRanges) {
  start_in_memory(bumpdiag::program);
  const bumpdiag::Maps maps = bumpdiag::built_maps();
  const HeightMap& h = *maps.heights;
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(h[1], 3);
  EXPECT_EQ(h[30 * 320 + 100], 43);
  EXPECT_EQ(span(h, 0, kMapBytes), std::make_pair(0, 164));
  // This range is linear, so column 0 of rows 2 to 198 counts here as well, unlike in the sweep
  // figures.
  EXPECT_EQ(span(*maps.slopes, 321, 63680), std::make_pair(-86, 89));
  // Row 199 is never computed: it stays flat.
  EXPECT_EQ(span(*maps.slopes, kRow199, kScreenPixels), std::make_pair(0, 0));
  EXPECT_EQ(memory_host::map_requests(), 3);
}

TEST(Bumpdiag, OneSlopeMovesColumnAndRowTogether) {
  start_in_memory(bumpdiag::program);
  const bumpdiag::Maps maps = bumpdiag::built_maps();
  const int p = 40 * 320 + 100;
  // The maps are handed out as const, but the renderer has to see a planted slope, so the test
  // writes into the program's own map and puts the old value back at the end.
  auto& slopes = const_cast<SlopeMap&>(*maps.slopes);
  const std::int8_t saved = slopes[p];
  slopes[p] = 7;
  draw_frame(bumpdiag::program, 0);
  // With the light unshifted at frame 0, slope 7 at pixel (100, 40) reads the light at (107, 47),
  // index 15147. A slope acting on one axis alone would read (107, 40) or (100, 47).
  EXPECT_EQ(memory_host::screen()[p], (*maps.light)[(40 + 7) * 320 + 100 + 7]);
  slopes[p] = saved;
}

// ---- bumpsoft ----

TEST(Bumpsoft, WholeFramesOverTheLinearRange) {
  const FrameCase cases[] = {{0, 31821, 2845947, 0, 0xeac74bfb9225eb14},
                             {1, 31236, 2921085, 85, 0x8a8c8e79a613325c},
                             {3, 26524, 3415765, 62, 0x6c0905da90307b70}};
  expect_frames(bumpsoft::program, cases, true);
}

TEST(Bumpsoft, LeavesRowZeroPixelZeroOneAndRow199Black) {
  for (long frame : {0L, 3L, 40L}) {
    start_in_memory(bumpsoft::program);
    draw_frame(bumpsoft::program, frame);
    const FrameBuffer& screen = memory_host::screen();
    // Pixel values are unsigned, so a sum of 0 means that all of them are 0. The range ends before
    // 321 and so takes in row 0 and pixel (0, 1).
    EXPECT_EQ(figures(screen, 0, 321).sum, 0) << frame;
    EXPECT_EQ(figures(screen, kRow199, kScreenPixels).sum, 0) << frame;
  }
}

TEST(Bumpsoft, LightPositionsOfTheFirstFrames) {
  AngleAccumulator a{};
  const int expected[][3] = {{0, 100, 32000}, {35, 98, 31395},  {68, 92, 29508},
                             {97, 82, 26337}, {123, 69, 22203}, {142, 53, 17102}};
  for (const auto& e : expected) {
    // Each call returns the current position and then advances the angle, so the table must stay
    // in frame order. The offset is lx + 320 * ly, as in 35 + 320 * 98 = 31395.
    const LightPosition position = bumpsoft::soft_light(a);
    EXPECT_EQ(position.lx, e[0]);
    EXPECT_EQ(position.ly, e[1]);
    EXPECT_EQ(position.offset, e[2]);
  }
}

TEST(Bumpsoft, SoftReliefProfile) {
  start_in_memory(bumpsoft::program);
  const bumpsoft::Maps maps = bumpsoft::built_maps();
  const HeightMap& h = *maps.heights;
  const int row100[] = {2,   6,   15,  29,  46,  65, 84, 101, 115, 125, 132, 136, 139, 140, 140,
                        140, 138, 134, 125, 111, 94, 75, 56,  39,  25,  15,  8,   4,   1};
  for (int i = 0; i < 29; ++i) EXPECT_EQ(h[100 * 320 + 18 + i], row100[i]) << "column " << 18 + i;
  EXPECT_EQ(span(h, 0, kMapBytes), std::make_pair(0, 140));
  // The span shows only that 140 is reached; the count fixes how much of the relief sits at that
  // height.
  EXPECT_EQ(std::count(h, h + kMapBytes, 140), 934);
  EXPECT_EQ(span(*maps.slopes, 321, 63680), std::make_pair(-48, 49));
  EXPECT_EQ(memory_host::map_requests(), 3);
}

TEST(Bumpsoft, LinearLookupBoundsAndRowWrap) {
  static LightMap light;
  static SlopeMap slopes;
  static FrameBuffer screen;
  // Values run from 1 to 251, so no entry is 0 and a black pixel can only come from the bounds
  // check, even at the map's extra entry 64000.
  for (int i = 0; i < kMapBytes; ++i) light[i] = static_cast<std::uint8_t>(1 + i % 251);
  std::memset(slopes, 0, sizeof slopes);
  std::memset(screen, 0xEE, sizeof screen);
  // The look-up index is K = pixel + offset + 321 * slope, and only 0 < K < 64000 reads the map.
  // Here pixel 321 gives 0, already outside, while pixel 322 gives 1.
  bumpsoft::render_linear(screen, light, slopes, -321);  // pixel (1, 1) reads K = 0
  EXPECT_EQ(screen[321], 0) << "K = 0 is black, though light[0] is not";
  EXPECT_EQ(screen[322], light[1]);
  bumpsoft::render_linear(screen, light, slopes, kScreenPixels - 63679);  // last pixel reads K = 64000
  EXPECT_EQ(screen[63679], 0);
  EXPECT_EQ(screen[63678], light[63999]);
  // A pixel at the right edge shifted one column right reads the first pixel of the next row.
  slopes[50 * 320 + 319] = 0;
  bumpsoft::render_linear(screen, light, slopes, 1);
  EXPECT_EQ(screen[50 * 320 + 319], light[51 * 320 + 0]);
  // Pixel (1, 60) with slope -1 and offset -1 reads column -1 of row 59: the end of row 58.
  slopes[60 * 320 + 1] = -1;
  // 19201 - 1 - 321 = 18879, which is 58 * 320 + 319: the index is linear, so a column below 0
  // runs into the row above.
  bumpsoft::render_linear(screen, light, slopes, -1);
  EXPECT_EQ(screen[60 * 320 + 1], light[58 * 320 + 319]);
  // These three pixels lie outside 321 to 63679 and must keep the fill byte through all four
  // renders.
  EXPECT_EQ(screen[0], 0xEE);
  EXPECT_EQ(screen[320], 0xEE);
  EXPECT_EQ(screen[63680], 0xEE);
}

}  // namespace
