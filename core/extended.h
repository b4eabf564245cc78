// The extended-precision arithmetic of the light path: values with a 64-bit significand, every
// result rounded to nearest with halves to even. The angles (float48.cpp), the light path
// (sweep_light.cpp), the light map (light_spot.cpp) and bumpsoft compute through these so that
// frames stay bit-exact wherever long double is wider than that format (128-bit quad under
// WebAssembly): there each result is computed wide and rounded to 64 bits explicitly. Where long
// double is the 80-bit format they are the plain operations.
#pragma once

#include <cmath>
#include <limits>

constexpr int kExtendedDigits = 64;

static_assert(std::numeric_limits<long double>::digits >= kExtendedDigits,
              "long double must hold a 64-bit significand");

constexpr bool kLongDoubleIsExtended = std::numeric_limits<long double>::digits == kExtendedDigits;

// `value` rounded to a 64-bit significand, halves to even. `remainder` is what the exact result
// exceeds `value` by (0 when `value` is exact); only its sign counts, and only where `value`
// lies exactly halfway between two 64-bit neighbours, which is where a second rounding would err.
inline long double round_to_extended(long double value, long double remainder = 0.0L) {
  if (kLongDoubleIsExtended || value == 0.0L || !std::isfinite(value)) return value;
  int exponent = 0;
  const long double magnitude = std::ldexp(std::frexp(std::fabs(value), &exponent), kExtendedDigits);
  const long double floor_part = std::floor(magnitude);
  long double kept = std::rint(magnitude);  // the current mode is round to nearest, halves to even
  if (magnitude - floor_part == 0.5L && remainder != 0.0L) {
    kept = (remainder > 0.0L) == (value > 0.0L) ? floor_part + 1.0L : floor_part;
  }
  return std::copysign(std::ldexp(kept, exponent - kExtendedDigits), value);
}

// a + b, rounded once as the 80-bit unit rounds it.
inline long double add_extended(long double a, long double b) {
  const long double sum = a + b;
  if (kLongDoubleIsExtended) return sum;
  const long double b_share = sum - a;  // two-sum: sum + error == a + b exactly
  const long double error = (a - (sum - b_share)) + (b - b_share);
  return round_to_extended(sum, error);
}

// a * b, rounded once.
inline long double multiply_extended(long double a, long double b) {
  const long double product = a * b;
  if (kLongDoubleIsExtended) return product;
  return round_to_extended(product, std::fma(a, b, -product));
}

// The square root, rounded once.
inline long double sqrt_extended(long double value) {
  const long double root = std::sqrt(value);
  if (kLongDoubleIsExtended) return root;
  return round_to_extended(root, std::fma(-root, root, value));  // sign of value - root^2
}

// Sine and cosine: the wide library result rounded to 64 bits, within an ulp of the 80-bit unit's.
inline long double sin_extended(long double angle) { return round_to_extended(std::sin(angle)); }
inline long double cos_extended(long double angle) { return round_to_extended(std::cos(angle)); }
