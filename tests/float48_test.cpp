// The 6-byte real angle accumulator and the step constants: exact widening, the narrowing's
// rounding, and millions of steps against a reference narrowing.
#include "core/float48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/extended.h"
#include "core/sweep_light.h"

namespace {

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
  e.exponent = exponent - 1 + 16383;
  e.negative = std::signbit(value);
  return e;
}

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
  if ((e.significand >> 23) & 1u) ++kept;
  if (kept >> 40) {
    kept >>= 1;
    ++exponent;
  }
  return bytes48(static_cast<std::uint8_t>(exponent + 129), kept & ((std::uint64_t{1} << 39) - 1), e.negative);
}

std::string hex(Float48 f) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x", f.bytes[0], f.bytes[1], f.bytes[2], f.bytes[3],
                f.bytes[4], f.bytes[5]);
  return text;
}

TEST(Constants, StepsHoldTheirExtendedBitPatterns) {
  struct Case {
    long double value;
    std::uint64_t significand;
    int exponent;
  };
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
  struct Case {
    const char* what;
    long double value;
    Float48 expected;
  };
  const Case cases[] = {
      {"zero", 0.0L, bytes48(0, 0)},
      {"one", 1.0L, bytes48(129, 0)},
      {"minus one", -1.0L, bytes48(129, 0, true)},
      {"half above: rounds up, not to even", 1.0L + ulp40 / 2, bytes48(129, 1)},
      {"just below half: bits under the round bit are ignored", 1.0L + ulp40 / 2 - std::ldexp(1.0L, -63),
       bytes48(129, 0)},
      {"negative half rounds away from zero", -(1.0L + ulp40 / 2), bytes48(129, 1, true)},
      {"carry out of the significand raises the exponent", 2.0L - ulp40 / 2, bytes48(130, 0)},
      {"odd fraction plus half", 1.0L + ulp40 * 3 + ulp40 / 2, bytes48(129, 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(extended_to_float48(c.value)), hex(c.expected)) << c.what;
}

TEST(Float48, WidensExactlyAndRoundTrips) {
  std::mt19937_64 random(48);
  for (int i = 0; i < 10000; ++i) {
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

// The conversions read and build the format's bits directly; the library route is the twin they
// must agree with, on the edges of the rounding and the range and on random values around them.
TEST(Float48, BitConversionsMatchTheLibraryRoute) {
  const long double ulp40 = std::ldexp(1.0L, -39);
  const long double edges[] = {0.0L,
                               -0.0L,
                               1.0L,
                               -1.0L,
                               1.0L + ulp40 / 2,
                               2.0L - ulp40 / 2,
                               -(2.0L - ulp40 / 2),
                               std::ldexp(1.0L, -128),
                               std::ldexp(1.0L, -129),
                               std::ldexp(1.0L, -129) * (2.0L - ulp40 / 2),
                               std::ldexp(1.0L, 126),
                               std::numeric_limits<long double>::denorm_min(),
                               std::numeric_limits<long double>::min(),
                               std::numeric_limits<long double>::max(),
                               kColumnAngleStep,
                               kRowAngleStep,
                               3'000'000 * kColumnAngleStep};
  for (long double value : edges) {
    EXPECT_EQ(hex(extended_to_float48(value)), hex(extended_to_float48_reference(value))) << value;
  }
  std::mt19937_64 random(6);
  for (int i = 0; i < 1'000'000; ++i) {
    const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    const int exponent = static_cast<int>(random() % 280) - 150;
    long double value = std::ldexp(static_cast<long double>(significand), exponent - 63);
    if (random() & 1) value = -value;
    ASSERT_EQ(hex(extended_to_float48(value)), hex(extended_to_float48_reference(value))) << value;
    const Float48 f = bytes48(static_cast<std::uint8_t>(random() % 256), random() & ((1ull << 39) - 1),
                              random() & 1);
    const long double wide = float48_to_extended(f), library = float48_to_extended_reference(f);
    ASSERT_EQ(std::memcmp(&wide, &library, 10), 0) << hex(f);
  }
}

// The step is summed in integers where angle and step are positive: it must round as the 80-bit
// sum does, on ties, carries and steps far below or above the angle, and on random pairs.
TEST(AngleAccumulator, IntegerStepRoundsAsTheExtendedSum) {
  const long double ulp64 = std::ldexp(1.0L, -63);  // at 1.0
  struct Case {
    const char* what;
    Float48 angle;
    long double step;
  };
  const Case cases[] = {
      {"equal exponents carry", bytes48(129, 0), 1.0L},
      {"a tie at 64 bits goes to even (down)", bytes48(129, 0), ulp64 / 2},
      {"a tie above an odd sum goes up", bytes48(129, 0), ulp64 + ulp64 / 2},
      {"just above a tie goes up", bytes48(129, 0), ulp64 / 2 + ulp64 / 4096},
      {"a step 64 places down is a half", bytes48(129, 0), std::ldexp(1.0L, -64) * 1.5L},
      {"a step 65 places down vanishes", bytes48(129, 0), std::ldexp(1.0L, -65) * 1.99L},
      {"a step far below vanishes", bytes48(129, 123), std::ldexp(1.0L, -200)},
      {"rounding up overflows to the next power", bytes48(129, (1ull << 39) - 1),
       2 * std::ldexp(1.0L, -40) - ulp64},
      {"a carry then a tie with a sticky bit", bytes48(130, (1ull << 39) - 1), 1.0L + ulp64 * 1.5L},
      {"the step far above the angle", bytes48(40, 77), 3.0L},
      {"the bumpxy column step", bytes48(200, 12345), kColumnAngleStep},
  };
  for (const Case& c : cases) {
    AngleAccumulator angle{c.angle};
    advance_angle(angle, c.step);
    EXPECT_EQ(hex(angle.angle), hex(reference_narrow(float48_to_extended(c.angle) + c.step))) << c.what;
  }
  std::mt19937_64 random(40);
  for (int i = 0; i < 1'000'000; ++i) {
    const Float48 start = bytes48(static_cast<std::uint8_t>(1 + random() % 255), random() & ((1ull << 39) - 1));
    const int step_exponent = start.bytes[0] - 129 + static_cast<int>(random() % 150) - 75;
    const long double step = std::ldexp(static_cast<long double>(random() | (1ull << 63)), step_exponent - 63);
    AngleAccumulator angle{start};
    advance_angle(angle, step);
    ASSERT_EQ(hex(angle.angle), hex(reference_narrow(float48_to_extended(start) + step)))
        << hex(start) << " + " << step;
  }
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
  ASSERT_EQ(hex(angle.angle), hex(expected));
  // Rounding every step drifts away from plain multiplication.
  EXPECT_NE(float48_to_extended(angle.angle), 3'000'000 * kColumnAngleStep);
}

}  // namespace
