// The lamp of every effect: a light map whose value falls by one per pixel of distance from
// pixel (160, 100), and the palette ramp that turns those values into black, dark blue and pale
// blue-white. Each program's build makes the map before the display changes; start_effect loads
// the ramp right after set_graphics_mode, which resets the palette.
#pragma once

#include <cstdint>

#include "screen_map.h"

constexpr int kRampEntries = 190;  // one per light value 0 to 189

struct RampColour {
  std::uint8_t red, green, blue;  // 6-bit DAC units, 0 to 63
};

// Fills indices 0 to 63999 with 189 - round(distance to (160, 100)); index 64000 is left alone.
void build_light_map(LightMap& light);

// The ramp's colour for light value `value` (0 to 189).
RampColour ramp_colour(int value);

// Writes palette entries 0 to 189 through the display port, starting at entry 0.
void load_ramp();
