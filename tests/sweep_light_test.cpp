// The sweeping light of bumpxy and bumpdiag: the row table, the light positions of the first
// frames and render_sweep's clipping.
#include "core/sweep_light.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/light_spot.h"
#include "core/render_sweep.h"
#include "tests/support/effect_harness.h"

namespace {

TEST(RowOffsetTable, HoldsRowCountsTimes320) {
  RowOffsetTable rows;
  build_row_offsets(rows);
  EXPECT_EQ(row_offset(rows, -410), -131200);
  EXPECT_EQ(row_offset(rows, 0), 0);
  EXPECT_EQ(row_offset(rows, 1), 320);
  EXPECT_EQ(row_offset(rows, 410), 131200);
}

TEST(SweepLight, PositionsOfTheFirstFrames) {
  RowOffsetTable rows;
  build_row_offsets(rows);
  AngleAccumulator angle1{}, angle2{};
  const int expected[][2] = {{0, 0}, {35, 12}, {68, 25}, {97, 36}, {123, 48}, {142, 58}};
  for (const auto& e : expected) {
    const LightPosition position = sweep_light(angle1, angle2, rows);
    EXPECT_EQ(position.lx, e[0]);
    EXPECT_EQ(position.ly, e[1]);
    EXPECT_EQ(position.offset, e[0] + 320 * e[1]);
  }
}

TEST(RenderSweep, FlatSlopesShowTheDiscMovedAgainstTheLight) {
  static LightMap light;
  static SlopeMap flat;
  static FrameBuffer screen;
  build_light_map(light);
  std::memset(flat, 0, sizeof flat);
  RowOffsetTable rows;
  build_row_offsets(rows);
  for (const auto& [lx, ly] : {std::pair{0, 0}, std::pair{35, 12}, std::pair{-142, -58}}) {
    std::memset(screen, 0xEE, sizeof screen);
    render_sweep(screen, light, flat, flat, rows, LightPosition{lx, ly, lx + 320 * ly});
    EXPECT_EQ(pixel(screen, 160 - lx, 100 - ly), 189);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const int u = x + lx, v = y + ly;
        const int want = (x == 0 || y == 0)                       ? 0xEE  // never written
                         : (u < 0 || u > 319 || v < 0 || v > 199) ? 0
                                                                  : light[v * 320 + u];
        ASSERT_EQ(pixel(screen, x, y), want) << x << "," << y;
      }
    }
  }
}

TEST(RenderSweep, ClipsEachAxisWithoutWrappingBetweenRows) {
  static LightMap light;
  static SlopeMap slopes_x, slopes_y;
  static FrameBuffer screen;
  build_light_map(light);
  std::memset(slopes_x, 0, sizeof slopes_x);
  std::memset(slopes_y, 0, sizeof slopes_y);
  RowOffsetTable rows;
  build_row_offsets(rows);
  const int p = 100 * 320 + 315;
  // Columns 315 to 317 all shifted to column 320: off the right edge though the row is inside,
  // where a linear index would wrap to the start of the next row.
  slopes_x[p] = 5;
  slopes_x[p + 1] = 4;
  slopes_x[p + 2] = 3;
  slopes_y[101 * 320 + 10] = -102;  // row -1
  slopes_x[102 * 320 + 1] = -1;     // column 0: inside
  render_sweep(screen, light, slopes_x, slopes_y, rows, LightPosition{0, 0, 0});
  EXPECT_EQ(screen[p], 0);
  EXPECT_EQ(screen[p + 1], 0);
  EXPECT_EQ(screen[p + 2], 0);
  EXPECT_EQ(screen[p + 3], light[p + 3]);
  EXPECT_EQ(pixel(screen, 10, 101), 0);
  EXPECT_EQ(pixel(screen, 1, 102), light[102 * 320]);
}

}  // namespace
