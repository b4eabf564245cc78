/*
 * Turns squared pixel distances into light bytes and sends the palette that colours those same
 * values.
 */
#include "light_spot.h"

#include <cmath>

#include "display_port.h"
#include "extended.h"

void build_light_map(LightMap& light) {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::int32_t d = (y - 100) * (y - 100) + (x - 160) * (x - 160);
      const long r = std::lrint(sqrt_extended(static_cast<long double>(d)));
      // The farthest pixel, (0, 0), has d = 35600 and r = 189, so the byte bottoms out at 0 and
      // never wraps.
      light[y * kScreenWidth + x] = static_cast<std::uint8_t>(189 - r);
    }
  }
}

RampColour ramp_colour(int value) {
  const int v = value < 62 ? 0 : value - 62;
  // Value 189 gives v = 127 and so (31, 42, 63), which just fits 6 bits; a smaller blue divisor
  // would overflow.
  return {static_cast<std::uint8_t>(v / 4), static_cast<std::uint8_t>(v / 3), static_cast<std::uint8_t>(v / 2)};
}

void load_ramp() {
  palette_begin(0);
  for (int i = 0; i < kRampEntries; ++i) {
    const RampColour colour = ramp_colour(i);
    palette_write(colour.red);
    palette_write(colour.green);
    palette_write(colour.blue);
  }
}
