#include "float48.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "extended.h"

static_assert(std::numeric_limits<long double>::digits >= kExtendedDigits,
              "extended_to_float48 reads a 64-bit significand out of long double");

static_assert(std::endian::native == std::endian::little, "the conversions copy little-endian bytes");

namespace {

constexpr int kFloat48Bias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr int kLongDoubleBias = 16383;       // the 80-bit format's and quad's alike
constexpr unsigned kExponentField = 0x7FFF;  // 15 bits in both

// The two layouts of long double read bit by bit; any other goes through the library calls.
constexpr bool kEightyBitLayout = std::numeric_limits<long double>::digits == 64 &&
                                  std::numeric_limits<long double>::max_exponent == 16384;
constexpr bool kQuadLayout = std::numeric_limits<long double>::digits == 113 &&
                             std::numeric_limits<long double>::max_exponent == 16384 && sizeof(long double) == 16;

// A long double taken apart: sign, biased exponent field, and the top 64 bits of its
// significand with the leading one explicit (what the 80-bit format stores as it is).
struct WideParts {
  bool negative;
  unsigned exponent_field;
  std::uint64_t significand;
};

// Little-endian on every target built. The pieces are read with loads that lie inside the one
// store of the value, so the processor can forward it instead of stalling.
WideParts split_wide(long double value) {
  const auto* raw = reinterpret_cast<const unsigned char*>(&value);
  std::uint16_t top = 0;
  if constexpr (kEightyBitLayout) {
    std::uint64_t significand = 0;
    std::memcpy(&significand, raw, 8);
    top = static_cast<std::uint16_t>(raw[8] | (raw[9] << 8));  // not a wider load: bytes 10-15 are padding
    return {(top >> 15) != 0, top & kExponentField, significand};
  } else {
    // Quad: 1 sign bit, 15 exponent bits, 112 fraction bits with the leading one implied.
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, raw, 8);
    std::memcpy(&high, raw + 8, 8);
    top = static_cast<std::uint16_t>(high >> 48);
    const std::uint64_t fraction_top63 = ((high & 0xFFFFFFFFFFFFull) << 15) | (low >> 49);
    return {(top >> 15) != 0, top & kExponentField, (std::uint64_t{1} << 63) | fraction_top63};
  }
}

// 2^(e - 129 - 39) for every exponent byte e: the 40-bit significand as an integer times this is
// the value, exactly, since both factors fit and a power of two only moves the exponent.
struct SignificandScales {
  long double scale[256];
  constexpr SignificandScales() : scale{} {
    long double power = 1.0L;
    for (int i = 0; i < kFloat48Bias + kFractionBits; ++i) power /= 2;
    for (int e = 0; e < 256; ++e, power *= 2) scale[e] = power;
  }
};
constexpr SignificandScales kSignificandScales;

// Quad is arithmetic in software where it is the long double: building its bits is cheaper.
long double join_quad(bool negative, unsigned exponent_field, std::uint64_t significand) {
  const std::uint64_t sign = negative ? 1u : 0u;
  const std::uint64_t fraction63 = significand & ~(std::uint64_t{1} << 63);
  const std::uint64_t words[2] = {fraction63 << 49,
                                  (sign << 63) | (std::uint64_t{exponent_field} << 48) | (fraction63 >> 15)};
  long double value = 0.0L;
  std::memcpy(&value, words, sizeof words);
  return value;
}

// The narrowing from a 64-bit significand: top 40 bits kept, the next one rounds up, and a carry
// out raises the exponent. `exponent` is the value's binary exponent with the significand read
// as 1.xxx; below the format's range the result is zero, as the original flushes.
Float48 narrow_significand(bool negative, int exponent, std::uint64_t significand) {
  Float48 result{};
  std::uint64_t kept = significand >> 24;
  if ((significand >> 23) & 1u) ++kept;
  if (kept >> 40) {
    kept >>= 1;
    ++exponent;
  }
  const int biased = exponent + kFloat48Bias;
  if (biased <= 0) return result;
  std::uint64_t fraction = kept & kFractionMask;
  if (negative) fraction |= std::uint64_t{1} << kFractionBits;
  const std::uint64_t packed = (fraction << 8) | static_cast<std::uint8_t>(biased);
  std::memcpy(result.bytes, &packed, sizeof result.bytes);  // little-endian: byte 0 first
  return result;
}

// Bytes 1 to 5, sign bit included. Byte by byte: a wider copy of the 6-byte value would stall on
// the stores that just made it.
std::uint64_t stored_fraction(const std::uint8_t* b) {
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
  return fraction;
}

// A 64-bit significand with its leading one set, and the value's binary exponent read as 1.xxx.
struct Significand64 {
  std::uint64_t bits;
  int exponent;
};

// x + y for positive x and y, rounded to 64 bits with halves to even as the 80-bit unit rounds:
// the sum done in integers, so the angle never makes the round trip through x87 memory forms.
Significand64 add_positive(Significand64 x, Significand64 y) {
  if (x.exponent < y.exponent) std::swap(x, y);
  const int distance = x.exponent - y.exponent;
  if (distance > 64) return x;  // y is under half an ulp of x
  // y split at x's last place: whole ulps, the fraction of an ulp (64 bits) and a sticky bit.
  const std::uint64_t whole = distance == 64 ? 0 : y.bits >> distance;
  std::uint64_t fraction = distance == 0 ? 0 : y.bits << (64 - distance);
  bool sticky = false;
  std::uint64_t sum = x.bits + whole;
  int exponent = x.exponent;
  if (sum < x.bits) {  // carried: one more binary place before the last kept one
    sticky = (fraction & 1u) != 0;
    fraction = (fraction >> 1) | (sum << 63);
    sum = (sum >> 1) | (std::uint64_t{1} << 63);
    ++exponent;
  }
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  const bool round_up = fraction > kHalf || (fraction == kHalf && (sticky || (sum & 1u)));
  if (round_up && ++sum == 0) {
    sum = kHalf;
    ++exponent;
  }
  return {sum, exponent};
}

// The whole step for a positive angle and a positive normal step, or false for the general path.
bool advance_positive_angle(Float48& angle, long double step) {
  const std::uint8_t* b = angle.bytes;
  const std::uint64_t fraction = stored_fraction(b);
  if (b[0] == 0 || (fraction >> kFractionBits) != 0) return false;
  const WideParts wide_step = split_wide(step);
  if (wide_step.negative || wide_step.exponent_field == 0 || wide_step.exponent_field == kExponentField ||
      (wide_step.significand >> 63) == 0) {
    return false;
  }
  const Significand64 sum =
      add_positive({(fraction | (std::uint64_t{1} << kFractionBits)) << 24, b[0] - kFloat48Bias},
                   {wide_step.significand, static_cast<int>(wide_step.exponent_field) - kLongDoubleBias});
  angle = narrow_significand(false, sum.exponent, sum.bits);
  return true;
}

}  // namespace

long double float48_to_extended_reference(Float48 value) {
  const std::uint8_t* b = value.bytes;
  if (b[0] == 0) return 0.0L;
  std::uint64_t fraction = stored_fraction(b);
  const bool negative = (fraction >> kFractionBits) & 1u;
  fraction &= kFractionMask;
  const std::uint64_t significand = (std::uint64_t{1} << kFractionBits) | fraction;
  const long double magnitude = std::ldexp(static_cast<long double>(significand),
                                           b[0] - kFloat48Bias - kFractionBits);
  return negative ? -magnitude : magnitude;
}

Float48 extended_to_float48_reference(long double value) {
  if (value == 0.0L) return Float48{};
  int exponent = 0;
  const long double mantissa = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  const std::uint64_t significand = static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
  return narrow_significand(value < 0, exponent - 1, significand);
}

long double float48_to_extended(Float48 value) {
  if constexpr (!kEightyBitLayout && !kQuadLayout) return float48_to_extended_reference(value);
  const std::uint8_t* b = value.bytes;
  if (b[0] == 0) return 0.0L;
  const std::uint64_t fraction = stored_fraction(b);
  const bool negative = (fraction >> kFractionBits) & 1u;
  if constexpr (kQuadLayout) {
    return join_quad(negative, b[0] - kFloat48Bias + kLongDoubleBias,
                     (std::uint64_t{1} << 63) | ((fraction & kFractionMask) << 24));
  }
  const auto significand = static_cast<std::int64_t>((fraction & kFractionMask) |
                                                     (std::uint64_t{1} << kFractionBits));
  const long double magnitude = static_cast<long double>(significand) * kSignificandScales.scale[b[0]];
  return negative ? -magnitude : magnitude;
}

Float48 extended_to_float48(long double value) {
  if constexpr (!kEightyBitLayout && !kQuadLayout) return extended_to_float48_reference(value);
  const WideParts parts = split_wide(value);
  // Zero and subnormals are far below the format's range; infinities and NaNs have no 6-byte form
  // and keep whatever the library path makes of them.
  if (parts.exponent_field == 0) return Float48{};
  if (parts.exponent_field == kExponentField) return extended_to_float48_reference(value);
  return narrow_significand(parts.negative, static_cast<int>(parts.exponent_field) - kLongDoubleBias,
                            parts.significand);
}

void advance_angle(AngleAccumulator& accumulator, long double step) {
  if constexpr (kEightyBitLayout) {
    if (advance_positive_angle(accumulator.angle, step)) return;
  }
  accumulator.angle = extended_to_float48(add_extended(float48_to_extended(accumulator.angle), step));
}
