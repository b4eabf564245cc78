// What bumpshot's files must hold, made in the test's own process: the frames as the memory host
// draws them, the ramp palette widened to 8 bits, and the scaled picture of a frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/effect.h"

using Frame = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

// The program of that name; throws std::invalid_argument for none.
const EffectProgram& program_named(const std::string& name);

// The frames first..last as the memory host draws them.
std::vector<Frame> reference_frames(const std::string& name, long first, long last);

// The ramp as the DAC holds it after load_ramp, widened to 8 bits; black past entry 189.
Rgb expected_colour(int index);

// The frame 4:3 in whole rows, as GIF and WebP hold it by default: 240 rows, every fifth of its
// rows (0, 5, 10, ...) twice.
Frame tall_reference(const Frame& frame);

// Each pixel of `frame` as its palette colour.
std::vector<Rgb> frame_colours(const Frame& frame);

// bumpshot's scaled picture of one frame, made in this process: red, green, blue, 255.
std::vector<std::uint8_t> scaled_reference(const Frame& frame, int width, int height);
