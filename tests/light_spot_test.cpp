/*
 * Checks the map built by build_light_map at known pixels, for symmetry and for its spare last
 * byte, then the palette that load_ramp sends to the memory host. The pixel tests share one map,
 * while the spare-byte test builds its own because it must plant a value before the build.
 */
#include "core/light_spot.h"

#include <gtest/gtest.h>

#include "core/display_port.h"
#include "host/memory/memory_host.h"

namespace {

const LightMap& light_map() {
  static LightMap light;
  // The comma expression runs the build once, on the first call; later calls reuse the finished
  // map.
  static const bool built = (build_light_map(light), true);
  (void)built;
  return light;
}

int value(int x, int y) { return light_map()[y * kScreenWidth + x]; }

TEST(LightMap, ValuesAtKnownPixels) {
  struct Case {
    int x, y, expected;
  };
  const Case cases[] = {{160, 100, 189}, {0, 0, 0},    {319, 199, 2}, {319, 0, 1},  {0, 199, 1},
                        {160, 0, 89},    {0, 100, 29}, {34, 100, 63}, {35, 100, 64}};
  for (const Case& c : cases) EXPECT_EQ(value(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(LightMap, MirrorsAroundCentrePixelNotScreenMiddle) {
  // Column 0 has no partner, since 160 + 160 is column 320, so d stops at 159.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int d = 1; d <= 159; ++d) ASSERT_EQ(value(160 + d, y), value(160 - d, y)) << d << "," << y;
  for (int x = 0; x < kScreenWidth; ++x)
    for (int d = 1; d <= 99; ++d) ASSERT_EQ(value(x, 100 + d), value(x, 100 - d)) << x << "," << d;
}

TEST(LightMap, LeavesByteBeyondScreenAlone) {
  LightMap light;
  light[kScreenPixels] = 0xA5;
  build_light_map(light);
  EXPECT_EQ(light[kScreenPixels], 0xA5);
}

TEST(Ramp, LoadsEntriesThroughPortAfterModeReset) {
  memory_host::reset();
  set_graphics_mode("ramp");
  load_ramp();
  const auto& dac = memory_host::palette();
  struct Case {
    int entry, red, green, blue;
  };
  // Entry 63 is still black and 64 starts the ramp; 189 is also the value at the light's centre
  // pixel.
  const Case cases[] = {{0, 0, 0, 0},  {62, 0, 0, 0},    {63, 0, 0, 0},
                        {64, 0, 0, 1}, {100, 9, 12, 19}, {189, 31, 42, 63}};
  for (const Case& c : cases) {
    EXPECT_EQ(dac[c.entry * 3 + 0], c.red) << c.entry;
    EXPECT_EQ(dac[c.entry * 3 + 1], c.green) << c.entry;
    EXPECT_EQ(dac[c.entry * 3 + 2], c.blue) << c.entry;
  }
  for (int entry = 190; entry < 256; ++entry)
    for (int component = 0; component < 3; ++component) EXPECT_EQ(dac[entry * 3 + component], 0);
}

}  // namespace
