// The 6-byte real of the original machine and the angle accumulator stored in it. The effects'
// angles grow by fixed steps for as long as a program runs; keeping them in this format, with
// its rounding, is what makes frame N land on the same light position at any N.
#pragma once

#include <cstdint>

// Byte 0: exponent biased by 129 (0 means the value 0). Bytes 1 to 5: 39-bit fraction, least
// significant byte first, sign in the top bit of byte 5. 40 significant bits.
struct Float48 {
  std::uint8_t bytes[6];
};

// Exact: every Float48 value has an extended-precision twin.
long double float48_to_extended(Float48 value);

// Keeps the top 40 bits of the 64-bit significand and adds 1 when the next lower bit is set
// (halves away from zero, lower bits ignored); a carry out raises the exponent. Values below the
// format's range become 0.
Float48 extended_to_float48(long double value);

struct AngleAccumulator {
  Float48 angle;  // radians, never reduced modulo 2*pi; all zero bytes is 0
};

// The same two conversions through the library's frexp and ldexp: slower, and the plain twins
// the tests hold the bit-level ones against.
long double float48_to_extended_reference(Float48 value);
Float48 extended_to_float48_reference(long double value);

// Widens the angle, adds `step` in extended precision and narrows the sum back.
void advance_angle(AngleAccumulator& accumulator, long double step);
