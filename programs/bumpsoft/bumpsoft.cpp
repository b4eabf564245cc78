#include "programs/bumpsoft/bumpsoft.h"

#include <cmath>

#include "core/display_port.h"
#include "core/extended.h"
#include "core/height_field.h"
#include "core/light_spot.h"

namespace bumpsoft {
namespace {

SlopeMap* slope_map;
LightMap* light_map;
HeightMap* height_map;
AngleAccumulator angle;

void build() {
  slope_map = static_cast<SlopeMap*>(obtain_map());
  light_map = static_cast<LightMap*>(obtain_map());

  height_map = static_cast<HeightMap*>(obtain_map());
  clear_heights(*height_map);
  stamp_logo(*height_map, 2, 150);  // on flat ground every raised pixel is exactly 150
  for (int pass = 0; pass < 10; ++pass) smooth_pass(*height_map);
  slope_diagonal(*height_map, *slope_map);

  build_light_map(*light_map);
}

void reset_angles() { angle = {}; }

void frame() {
  const LightPosition position = soft_light(angle);
  render_linear(frame_buffer(), *light_map, *slope_map, position.offset);
}

// The light position of a skipped frame is never used: only the angle moves on.
void skip_frame() { advance_angle(angle, kAngleStep); }

}  // namespace

LightPosition soft_light(AngleAccumulator& a) {
  const long double radians = widen(a.angle);
  LightPosition position{};
  position.ly = static_cast<std::int32_t>(
      std::lrint(multiply_extended(cos_extended(multiply_extended(radians, kVerticalFrequency)),
                                    static_cast<long double>(kVerticalAmplitude))));
  position.lx = light_coordinate_sin(radians, kHorizontalAmplitude);
  position.offset = kScreenWidth * position.ly + position.lx;
  advance_angle(a, kAngleStep);
  return position;
}

void render_linear_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                             std::int32_t offset) {
  for (int p = kFirstPixel; p < kEndPixel; ++p) {
    const std::int32_t k = offset + p + kDiagonal * slopes[p];
    screen[p] = (k > 0 && k < kScreenPixels) ? light[k] : 0;  // K = 0 is black too
  }
}

const EffectProgram program = {"bumpsoft", build, reset_angles, frame, skip_frame};

Maps built_maps() { return {slope_map, light_map, height_map}; }

}  // namespace bumpsoft
