/*
 * Builds byte relief in a height map and turns it into signed slope maps. Noise, clearing, logo
 * stamping and smoothing modify the heights in place, so their order shapes the result. The slope
 * functions only read heights, and should run once the relief is finished.
 */
#include "height_field.h"

#include <cstring>

// The 32-bit seed wraps on overflow. The scaled product keeps its upper half, so from seed 0 with
// limit 100 the first two results are 0 (seed 1) and 3 (seed 134775814).
std::uint32_t next_noise(NoiseGenerator& generator, std::uint32_t limit) {
  generator.seed = generator.seed * 134775813u + 1u;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(generator.seed) * limit) >> 32);
}

void fill_noise(HeightMap& heights, NoiseGenerator& generator) {
  for (int i = 0; i < kMapBytes; ++i) {
    heights[i] = static_cast<std::uint8_t>(next_noise(generator, 100));
  }
}

void clear_heights(HeightMap& heights) { std::memset(heights, 0, kMapBytes); }

// clang-format off
const std::uint8_t kLogoBitmap[kLogoRows * kLogoColumns] = {
  1,1,1,0,1,0,1,0,1,0,0,0,0,1,0,0,1,1,0,
  0,1,0,0,1,0,1,0,1,0,0,0,1,0,1,0,1,0,1,
  0,1,0,0,1,0,1,0,1,0,0,0,1,1,1,0,1,1,0,
  0,1,0,0,1,0,1,0,1,0,0,0,1,0,1,0,1,0,0,
  0,1,0,0,1,1,1,0,1,1,1,0,1,0,1,0,1,0,0,
};
// clang-format on

void stamp_logo(HeightMap& heights, int shift, int add) {
  for (int r = 0; r < kLogoRows; ++r) {
    for (int c = 0; c < kLogoColumns; ++c) {
      if (kLogoBitmap[r * kLogoColumns + c] != 1) continue;
      for (int k = 0; k < kLogoCell; ++k) {
        for (int l = 0; l < kLogoCell; ++l) {
          const int p = kScreenWidth * (kLogoTop + kLogoCell * r + k) + (kLogoLeft + kLogoCell * c + l);
          heights[p] = static_cast<std::uint8_t>((heights[p] >> shift) + add);
        }
      }
    }
  }
}

void smooth_pass(HeightMap& heights) {
  // The bounds keep the rows above and below inside the screen, but columns 0 and 319 are
  // included, so their side neighbours come from the adjacent row: index 640 reads 639.
  for (int i = kScreenWidth + 1; i < kScreenPixels - kScreenWidth; ++i) {
    const std::uint16_t sum = static_cast<std::uint16_t>(heights[i - kScreenWidth] + heights[i + 1] +
                                                         heights[i - 1] + heights[i + kScreenWidth]);
    heights[i] = static_cast<std::uint8_t>(sum >> 2);
  }
}

void slopes_xy(const HeightMap& heights, SlopeMap& slopes_x, SlopeMap& slopes_y) {
  for (int y = 1; y < kScreenHeight; ++y) {
    // Row 199 has no row below inside the map: its own heights stand in for it.
    const int below = y < kScreenHeight - 1 ? kScreenWidth : 0;
    for (int x = 1; x < kScreenWidth; ++x) {
      const int p = y * kScreenWidth + x;
      // At column 319 the right neighbour is the next row's first byte; for the last pixel that is
      // index 64000, the map's extra byte. Differences beyond a signed byte wrap: 200 - 50 is
      // stored as -106.
      slopes_x[p] = static_cast<std::int8_t>(heights[p - 1] - heights[p + 1]);
      slopes_y[p] = static_cast<std::int8_t>(heights[p - kScreenWidth] - heights[p + below]);
    }
  }
}

void slope_diagonal(const HeightMap& heights, SlopeMap& slopes) {
  constexpr int kDiagonal = kScreenWidth + 1;
  // The last index, 63679, reaches 63679 + 321 = 64000, still within the map.
  for (int i = kDiagonal; i < kScreenPixels - kScreenWidth; ++i) {
    slopes[i] = static_cast<std::int8_t>(heights[i - kDiagonal] - heights[i + kDiagonal]);
  }
}
