#include "core/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/float48.h"
#include "core/sweep_light.h"

namespace {

long double power_of_two(int exponent) { return std::ldexp(1.0L, exponent); }

// Each exact result lies just off a halfway point between two 64-bit neighbours, by less than a
// quad ulp: rounding it to quad first lands on the tie, which then goes to the wrong neighbour.
TEST(Extended, SumsRoundOnceToSixtyFourBits) {
  struct Case {
    const char* what;
    long double a, b, expected;
  };
  const Case cases[] = {
      {"just above a tie rounds up", 1.0L, power_of_two(-64) + power_of_two(-120), 1.0L + power_of_two(-63)},
      {"an exact tie goes to the even neighbour", 1.0L, power_of_two(-64), 1.0L},
      {"an exact tie from an odd neighbour goes up", 1.0L + power_of_two(-63), power_of_two(-64),
       1.0L + power_of_two(-62)},
      {"just below a tie, reached by subtraction, rounds down", 1.0L + power_of_two(-62),
       -(power_of_two(-64) + power_of_two(-120)), 1.0L + power_of_two(-63)},
      {"negative values mirror positive ones", -1.0L, -(power_of_two(-64) + power_of_two(-120)),
       -(1.0L + power_of_two(-63))},
  };
  for (const Case& c : cases) EXPECT_EQ(add_extended(c.a, c.b), c.expected) << c.what;
}

TEST(Extended, ProductsAndRootsRoundOnce) {
  // (1 + 2^-56)(1 + 2^-8 + 2^-60) = 1 + 2^-8 + 2^-56 + 2^-60 + 2^-64 + 2^-116: a tie plus a sliver.
  const long double product = multiply_extended(1.0L + power_of_two(-56),
                                                1.0L + power_of_two(-8) + power_of_two(-60));
  EXPECT_EQ(product, 1.0L + power_of_two(-8) + power_of_two(-56) + power_of_two(-60) + power_of_two(-63));
  EXPECT_EQ(multiply_extended(0.75L, -160.0L), -120.0L);
  EXPECT_EQ(sqrt_extended(2.0L), 0xB504F333F9DE6484p-63L);
  EXPECT_EQ(sqrt_extended(35600.0L * 35600.0L), 35600.0L);
  EXPECT_EQ(sin_extended(0.0L), 0.0L);
  EXPECT_EQ(cos_extended(0.0L), 1.0L);
}

// The angle sum is rounded to 64 bits before narrowing: here that rounding carries into the bit
// the narrowing rounds on, so the stored angle goes up by one unit instead of staying at 1.
TEST(Extended, AngleSumCarriesIntoTheNarrowingRoundBit) {
  AngleAccumulator angle{extended_to_float48(1.0L)};
  advance_angle(angle, power_of_two(-40) - power_of_two(-65));
  EXPECT_EQ(float48_to_extended(angle.angle), 1.0L + power_of_two(-39));
}

}  // namespace
