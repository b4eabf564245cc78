#include "float48.h"

#include <cmath>
#include <limits>

#include "extended.h"

static_assert(std::numeric_limits<long double>::digits >= kExtendedDigits,
              "extended_to_float48 reads a 64-bit significand out of long double");

namespace {

constexpr int kFloat48Bias = 129;
constexpr int kFractionBits = 39;

}  // namespace

long double float48_to_extended(Float48 value) {
  const std::uint8_t* b = value.bytes;
  if (b[0] == 0) return 0.0L;
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
  const bool negative = (fraction >> kFractionBits) & 1u;
  fraction &= (std::uint64_t{1} << kFractionBits) - 1;
  const std::uint64_t significand = (std::uint64_t{1} << kFractionBits) | fraction;
  const long double magnitude = std::ldexp(static_cast<long double>(significand),
                                           b[0] - kFloat48Bias - kFractionBits);
  return negative ? -magnitude : magnitude;
}

Float48 extended_to_float48(long double value) {
  Float48 result{};
  if (value == 0.0L) return result;
  int exponent = 0;
  const long double mantissa = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  const std::uint64_t significand = static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
  std::uint64_t kept = significand >> 24;  // 40 bits, the top one set
  if ((significand >> 23) & 1u) ++kept;
  if (kept >> 40) {  // carried out of the significand
    kept >>= 1;
    ++exponent;
  }
  // value = kept * 2^(exponent - 40) = (1 + fraction / 2^39) * 2^(exponent - 1)
  const int biased = exponent - 1 + kFloat48Bias;
  if (biased <= 0) return result;  // below the format's range: zero, as the original flushes
  std::uint64_t fraction = kept & ((std::uint64_t{1} << kFractionBits) - 1);
  if (value < 0) fraction |= std::uint64_t{1} << kFractionBits;
  result.bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 1; i <= 5; ++i) {
    result.bytes[i] = static_cast<std::uint8_t>(fraction);
    fraction >>= 8;
  }
  return result;
}

void advance_angle(AngleAccumulator& accumulator, long double step) {
  accumulator.angle = extended_to_float48(add_extended(float48_to_extended(accumulator.angle), step));
}
