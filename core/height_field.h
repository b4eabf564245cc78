// The operations that build a relief and derive the slopes the renderers read: a seeded noise
// fill, a clear, the embossed TULAP logo, an in-place smoothing pass and two kinds of slope map.
// Each program runs its own fixed recipe of these once at start; none runs per frame.
#pragma once

#include <cstdint>

#include "screen_map.h"

// Linear congruential generator. A program's generator starts with seed 0, so every run builds
// the same relief.
struct NoiseGenerator {
  std::uint32_t seed = 0;
};

// Advances the seed, then returns the upper 32 bits of seed * limit: a value in 0 to limit - 1.
std::uint32_t next_noise(NoiseGenerator& generator, std::uint32_t limit);

// Indices 0 to 64000, in order, receive the generator's next values below 100.
void fill_noise(HeightMap& heights, NoiseGenerator& generator);

// Indices 0 to 64000 receive 0.
void clear_heights(HeightMap& heights);

constexpr int kLogoRows = 5;
constexpr int kLogoColumns = 19;
constexpr int kLogoCell = 16;  // each cell is a block of 16x16 pixels
constexpr int kLogoLeft = 8;   // the logo covers columns 8 to 311 and rows 60 to 139
constexpr int kLogoTop = 60;

// TULAP in block letters, row by row; 1 is a raised cell.
extern const std::uint8_t kLogoBitmap[kLogoRows * kLogoColumns];

// Every pixel of every raised cell becomes (height >> shift) + add, modulo 256.
void stamp_logo(HeightMap& heights, int shift, int add);

// In place over indices 321 to 63679: the average of the pixel's four neighbours, the upper and
// left ones already smoothed by this pass.
void smooth_pass(HeightMap& heights);

// For columns 1 to 319 and rows 1 to 199: horizontal slope left minus right, vertical slope above
// minus below. Below row 199 the map is taken to continue with row 199's own heights, so the
// bottom row's vertical slopes are one-sided differences and nothing outside the map is read.
void slopes_xy(const HeightMap& heights, SlopeMap& slopes_x, SlopeMap& slopes_y);

// For indices 321 to 63679: upper-left neighbour minus lower-right neighbour. Other indices are
// left as they are.
void slope_diagonal(const HeightMap& heights, SlopeMap& slopes);
