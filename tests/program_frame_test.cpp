/*
 * Tests the sweep program from its arithmetic up to its running loop: step constants and 6-byte
 * reals first, then row offsets, light positions and rendering, and at last bumpxy itself on the
 * memory host. The number tests compare the core with a second narrowing built from integer
 * shifts, using hex text so that a mismatch shows its bytes. The loop tests script key codes, run
 * the program until the host throws its termination, and read the host's counters afterwards. Host
 * and map pool are shared state, so both are reset before each run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/effect.h"
#include "core/extended.h"
#include "core/float48.h"
#include "core/light_spot.h"
#include "core/render_sweep.h"
#include "core/sweep_light.h"
#include "host/memory/memory_host.h"
#include "programs/bumpxy/bumpxy.h"
#include "tests/effect_harness.h"

namespace {

// The value is significand * 2^(exponent - 16383 - 63), with the significand's top bit set; 1.0 is
// 2^63 with exponent 16383.
struct Extended {
  std::uint64_t significand;
  int exponent;  // biased by 16383
  bool negative;
};

// The fields of the 80-bit format for a nonzero value with a 64-bit significand, read through
// frexp rather than the bytes, since long double is the 128-bit format on arm64 and WebAssembly.
Extended unpack(long double value) {
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
  Extended e{};
  e.significand = static_cast<std::uint64_t>(std::ldexp(fraction, kExtendedDigits));
  // frexp's fraction is half the usual 1.x form, so its exponent is one too high: 1.0 comes back
  // as 0.5 and 1, which must give 16383.
  e.exponent = exponent - 1 + 16383;
  e.negative = std::signbit(value);
  return e;
}

// Builds a real from its exponent byte and 39-bit fraction, stored low byte first, with the sign
// in the top bit of the last byte. The fraction must stay below 2^39 or it would run into the
// sign. Exponent 128 with fraction 2^38 puts 0x40 in byte 5 and means 1.5 * 2^-1 = 0.75.
Float48 bytes48(std::uint8_t e, std::uint64_t fraction, bool negative = false) {
  Float48 f{};
  f.bytes[0] = e;
  if (negative) fraction |= std::uint64_t{1} << 39;
  for (int i = 1; i <= 5; ++i, fraction >>= 8) f.bytes[i] = static_cast<std::uint8_t>(fraction);
  return f;
}

// Narrowing written against the raw extended bits, independent of the frexp route in the core.
Float48 reference_narrow(long double value) {
  if (value == 0.0L) return Float48{};
  const Extended e = unpack(value);
  std::uint64_t kept = e.significand >> 24;
  int exponent = e.exponent - 16383;  // value = significand * 2^(exponent - 63)
  // Bit 23 is the highest of the 24 dropped bits. Looking at it alone sends halves away from zero,
  // because the sign is kept apart and the lower bits play no part.
  if ((e.significand >> 23) & 1u) ++kept;
  // Rounding up forty one-bits gives 2^40, one bit too wide. Halving it and raising the exponent
  // keeps the value: 2 - 2^-40 becomes exactly 2.0.
  if (kept >> 40) {
    kept >>= 1;
    ++exponent;
  }
  // The leading one is implied by the format, so the mask removes it. The exponent byte is biased
  // by 129 and is not range-checked here, so callers must pass values whose rounded exponent lies
  // between -128 and 126.
  return bytes48(static_cast<std::uint8_t>(exponent + 129), kept & ((std::uint64_t{1} << 39) - 1),
                 e.negative);
}

std::string hex(Float48 f) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x", f.bytes[0], f.bytes[1],
                f.bytes[2], f.bytes[3], f.bytes[4], f.bytes[5]);
  return text;
}

TEST(Constants, StepsHoldTheirExtendedBitPatterns) {
  struct Case { long double value; std::uint64_t significand; int exponent; };
  const Case cases[] = {{kColumnAngleStep, 0xDF78E5B195C73A3Eull, 0x3FFC},
                        {kRowAngleStep, 0xFDD83D0D88BF2304ull, 0x3FFB},
                        {0xEE66427F2B843D3Cp-64L, 0xEE66427F2B843D3Cull, 0x3FFE}};
  for (const Case& c : cases) {
    const Extended e = unpack(c.value);
    EXPECT_EQ(e.significand, c.significand);
    EXPECT_EQ(e.exponent, c.exponent);
  }
  EXPECT_NEAR(static_cast<double>(kColumnAngleStep), 0.2182346238746, 1e-13);
  EXPECT_NEAR(static_cast<double>(kRowAngleStep), 0.123947598434, 1e-12);
}

TEST(Float48, NarrowsByTopFortyBitsWithHalvesAwayFromZero) {
  const long double ulp40 = std::ldexp(1.0L, -39);  // one unit in the last kept place at 1.0
  struct Case { const char* what; long double value; Float48 expected; };
  const Case cases[] = {
      {"zero", 0.0L, bytes48(0, 0)},
      {"one", 1.0L, bytes48(129, 0)},
      {"minus one", -1.0L, bytes48(129, 0, true)},
      {"half above: rounds up, not to even", 1.0L + ulp40 / 2, bytes48(129, 1)},
      {"just below half: bits under the round bit are ignored",
       1.0L + ulp40 / 2 - std::ldexp(1.0L, -63), bytes48(129, 0)},
      {"negative half rounds away from zero", -(1.0L + ulp40 / 2), bytes48(129, 1, true)},
      {"carry out of the significand raises the exponent", 2.0L - ulp40 / 2, bytes48(130, 0)},
      {"odd fraction plus half", 1.0L + ulp40 * 3 + ulp40 / 2, bytes48(129, 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(extended_to_float48(c.value)), hex(c.expected)) << c.what;
}

TEST(Float48, WidensExactlyAndRoundTrips) {
  std::mt19937_64 random(48);
  for (int i = 0; i < 10000; ++i) {
    // The exponent byte runs from 1 to 255. Zero is left out because it widens to 0.0 whatever the
    // fraction, so such bytes could not survive the round trip.
    const Float48 f = bytes48(static_cast<std::uint8_t>(1 + random() % 255), random() & ((1ull << 39) - 1),
                              random() & 1);
    const long double wide = float48_to_extended(f);
    ASSERT_EQ(hex(extended_to_float48(wide)), hex(f));
    ASSERT_EQ(hex(reference_narrow(wide)), hex(f));
  }
  EXPECT_EQ(float48_to_extended(bytes48(129, 0)), 1.0L);
  EXPECT_EQ(float48_to_extended(bytes48(128, 1ull << 38)), 0.75L);
  EXPECT_EQ(float48_to_extended(bytes48(0, 12345)), 0.0L);
}

TEST(AngleAccumulator, FollowsTheStepArithmeticForMillionsOfFrames) {
  AngleAccumulator angle{};
  Float48 expected{};
  for (int frame = 0; frame < 3'000'000; ++frame) {
    advance_angle(angle, kColumnAngleStep);
    // The sum rounded as the 80-bit unit rounds it, wherever long double is wider.
    expected = reference_narrow(add_extended(float48_to_extended(expected), kColumnAngleStep));
    if (frame % 1000 == 0) {
      ASSERT_EQ(hex(angle.angle), hex(expected)) << frame;
    }
  }
  // The last frame is 2,999,999, which the check on every thousandth frame skips.
  ASSERT_EQ(hex(angle.angle), hex(expected));
  // Rounding every step drifts away from plain multiplication.
  EXPECT_NE(float48_to_extended(angle.angle), 3'000'000 * kColumnAngleStep);
}

TEST(RowOffsetTable, HoldsRowCountsTimes320) {
  RowOffsetTable rows;
  build_row_offsets(rows);
  EXPECT_EQ(row_offset(rows, -410), -131200);
  EXPECT_EQ(row_offset(rows, 0), 0);
  EXPECT_EQ(row_offset(rows, 1), 320);
  EXPECT_EQ(row_offset(rows, 410), 131200);
}

// The same two accumulators go through every call, so each position depends on the calls before
// it. The first is (0, 0), taken at angle zero before any step shows. The next fits the two step
// constants: 160 * sin(0.2182) = 34.9 rounds to 35, and 100 * sin(0.1239) = 12.4 rounds to 12.
TEST(SweepLight, PositionsOfTheFirstFrames) {
  RowOffsetTable rows;
  build_row_offsets(rows);
  AngleAccumulator angle1{}, angle2{};
  const int expected[][2] = {{0, 0}, {35, 12}, {68, 25}, {97, 36}, {123, 48}, {142, 58}};
  for (const auto& e : expected) {
    const LightPosition position = sweep_light(angle1, angle2, rows);
    EXPECT_EQ(position.lx, e[0]);
    EXPECT_EQ(position.ly, e[1]);
    EXPECT_EQ(position.offset, e[0] + 320 * e[1]);
  }
}

TEST(RenderSweep, FlatSlopesShowTheDiscMovedAgainstTheLight) {
  static LightMap light;
  static SlopeMap flat;
  static FrameBuffer screen;
  build_light_map(light);
  std::memset(flat, 0, sizeof flat);
  RowOffsetTable rows;
  build_row_offsets(rows);
  for (const auto& [lx, ly] : {std::pair{0, 0}, std::pair{35, 12}, std::pair{-142, -58}}) {
    // Refilled for each light position, so that a pixel the renderer skips shows the marker and
    // not the previous picture.
    std::memset(screen, 0xEE, sizeof screen);
    render_sweep(screen, light, flat, flat, rows, LightPosition{lx, ly, lx + 320 * ly});
    // The light is added to the pixel's coordinates when sampling, so the disc moves the opposite
    // way: with the light at (35, 12), pixel (125, 88) samples the map's centre (160, 100).
    EXPECT_EQ(pixel(screen, 160 - lx, 100 - ly), 189);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const int u = x + lx, v = y + ly;
        // The border test must come first, since row 0 and column 0 keep the marker even where
        // their sample would fall inside the map.
        const int want = (x == 0 || y == 0)                          ? 0xEE  // never written
                         : (u < 0 || u > 319 || v < 0 || v > 199) ? 0
                                                                  : light[v * 320 + u];
        ASSERT_EQ(pixel(screen, x, y), want) << x << "," << y;
      }
    }
  }
}

TEST(RenderSweep, ClipsEachAxisWithoutWrappingBetweenRows) {
  static LightMap light;
  static SlopeMap slopes_x, slopes_y;
  static FrameBuffer screen;
  build_light_map(light);
  std::memset(slopes_x, 0, sizeof slopes_x);
  std::memset(slopes_y, 0, sizeof slopes_y);
  RowOffsetTable rows;
  build_row_offsets(rows);
  const int p = 100 * 320 + 315;
  // Columns 315 to 317 all shifted to column 320: off the right edge though the row is inside,
  // where a linear index would wrap to the start of the next row.
  slopes_x[p] = 5;
  slopes_x[p + 1] = 4;
  slopes_x[p + 2] = 3;
  slopes_y[101 * 320 + 10] = -102;  // row -1
  slopes_x[102 * 320 + 1] = -1;  // column 0: inside
  render_sweep(screen, light, slopes_x, slopes_y, rows, LightPosition{0, 0, 0});
  EXPECT_EQ(screen[p], 0);
  EXPECT_EQ(screen[p + 1], 0);
  EXPECT_EQ(screen[p + 2], 0);
  // Column 318 has no slope, so it shows its own light value; the clipping to its left must not
  // spread to it.
  EXPECT_EQ(screen[p + 3], light[p + 3]);
  EXPECT_EQ(pixel(screen, 10, 101), 0);
  EXPECT_EQ(pixel(screen, 1, 102), light[102 * 320]);
}

// ---- the frame loop on the memory host ----

struct LoopResult {
  int exit_code;
  long frames_drawn;
  long frames_presented;
  memory_host::Mode mode;
};

// Runs bumpxy once with scripted keys, each pair giving the number of an Esc test, counted from 0,
// and the scan code that arrives for it.
LoopResult run_with_keys(const std::vector<std::pair<long, std::uint8_t>>& keys) {
  memory_host::reset();
  reset_map_pool();
  for (const auto& [test, code] : keys) memory_host::script_key(test, code);
  // The exit code stays -1 if the program returns without the host's termination, so that case
  // cannot pass for a normal exit with 0.
  LoopResult result{-1, 0, 0, memory_host::Mode::kGraphics};
  try {
    run_effect(bumpxy::program);
  } catch (const memory_host::Terminated& t) {
    result.exit_code = t.code;
  }
  // The loop tests for Esc before drawing, and the test that finds it draws nothing. Esc at test 0
  // therefore makes one test and no frames.
  result.frames_drawn = memory_host::escape_tests() - 1;
  result.frames_presented = memory_host::frames_presented();
  result.mode = memory_host::mode();
  return result;
}

// A key's release code is its press code with the top bit set.
constexpr std::uint8_t kEsc = 0x01, kEscUp = 0x81;

// Only the latest code counts when a test is made. With Esc pressed and released at test 2, that
// test sees 0x81 and the loop goes on until the press at test 6, after frames 0 to 5 have been
// drawn.
TEST(FrameLoop, EscEndsTheRunAtTheTopOfTheNextFrame) {
  struct Case { const char* what; std::vector<std::pair<long, std::uint8_t>> keys; long frames; };
  const std::vector<Case> cases = {
      {"esc before the first frame", {{0, kEsc}}, 0},
      {"esc during frame 2", {{3, kEsc}}, 3},
      {"esc held with repeats", {{2, kEsc}, {3, kEsc}, {4, kEsc}}, 2},
      {"esc down and up within a frame is missed", {{2, kEsc}, {2, kEscUp}, {6, kEsc}}, 6},
      {"another key after esc hides it", {{2, kEsc}, {2, 0x1E}, {4, kEsc}}, 4},
      {"other keys and releases keep it running",
       {{1, 0x1E}, {2, 0x9E}, {3, 0x1D}, {3, 0x2E}, {4, 0xAE}, {4, 0x9D}, {5, 0x46}, {6, kEsc}}, 6},
      {"esc release alone does nothing", {{1, kEscUp}, {3, kEsc}}, 3},
  };
  for (const Case& c : cases) {
    const LoopResult result = run_with_keys(c.keys);
    EXPECT_EQ(result.exit_code, 0) << c.what;
    EXPECT_EQ(result.frames_drawn, c.frames) << c.what;
    EXPECT_EQ(result.frames_presented, c.frames) << c.what << ": every drawn frame is shown, once";
    EXPECT_EQ(result.mode, memory_host::Mode::kText) << c.what;
  }
  EXPECT_STREQ(memory_host::program_name(), "bumpxy");
}

TEST(FrameLoop, MapFailureReportsRuntimeError203BeforeTheDisplayChanges) {
  memory_host::reset();
  // The pool is told to fail at the fourth request, so three maps have already been handed out
  // when the error comes.
  reset_map_pool(4);  // bumpxy needs four maps
  testing::internal::CaptureStdout();
  int code = -1;
  try {
    run_effect(bumpxy::program);
  } catch (const memory_host::Terminated& t) {
    code = t.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 203);
  // Text mode and a count of zero Esc tests together show that the run ended before the graphics
  // mode and the loop.
  EXPECT_EQ(memory_host::mode(), memory_host::Mode::kText);
  EXPECT_EQ(memory_host::escape_tests(), 0);
  // The length has to be asserted before the fixed positions below are read: 21 characters of
  // text, 9 of address and 3 of ending make 33.
  ASSERT_EQ(out.size(), std::string("Runtime error 203 at 0000:0000.\r\n").size()) << out;
  EXPECT_EQ(out.substr(0, 21), "Runtime error 203 at ");
  EXPECT_EQ(out.substr(out.size() - 3), ".\r\n");
  // The address depends on the build, so only its form is checked: four hex digits on each side of
  // the colon. isxdigit also accepts lower case, hence the second condition.
  for (int i : {21, 22, 23, 24, 26, 27, 28, 29}) EXPECT_TRUE(std::isxdigit(out[i]) && !std::islower(out[i])) << out;
  EXPECT_EQ(out[25], ':');
}

}  // namespace
