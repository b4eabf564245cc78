/*
 * Prepares the slope and light maps, then draws each frame from them with a light placed by one
 * moving angle. build must run before frame, which dereferences the map pointers it sets. Drawn
 * and skipped frames advance the angle by the same step, so skipping does not alter the light's
 * path.
 */
#include "programs/bumpsoft/bumpsoft.h"

#include <cmath>

#include "core/extended.h"
#include "core/height_field.h"
#include "core/light_spot.h"
#include "programs/bumpsoft/render_linear.h"

namespace bumpsoft {
namespace {

const SlopeMap* slope_map;
const LightMap* light_map;
const HeightMap* height_map;
AngleAccumulator angle;

void build() {
  SlopeMap& slopes = obtain_map<SlopeMap>();
  LightMap& light = obtain_map<LightMap>();

  HeightMap& heights = obtain_map<HeightMap>();
  clear_heights(heights);
  stamp_logo(heights, 2, 150);  // on flat ground every raised pixel is exactly 150
  for (int pass = 0; pass < 10; ++pass) smooth_pass(heights);
  // Slopes come after the last smoothing pass, so they follow the softened edges.
  slope_diagonal(heights, slopes);

  build_light_map(light);

  slope_map = &slopes;
  light_map = &light;
  height_map = &heights;
}

void reset_angles() { angle = {}; }

void frame(FrameBuffer& screen) {
  // This call also advances the angle: make it once per frame.
  const LightPosition position = soft_light(angle);
  render_linear(screen, *light_map, *slope_map, position.offset);
}

// The light position of a skipped frame is never used: only the angle moves on.
void skip_frame() { advance_angle(angle, kAngleStep); }

}  // namespace

LightPosition soft_light(AngleAccumulator& a) {
  const long double radians = float48_to_extended(a.angle);
  LightPosition position{};
  position.ly = static_cast<std::int32_t>(
      std::lrint(multiply_extended(cos_extended(multiply_extended(radians, kVerticalFrequency)),
                                   static_cast<long double>(kVerticalAmplitude))));
  position.lx = light_coordinate_sin(radians, kHorizontalAmplitude);
  // Row and column become one index shift: ly = -2, lx = 5 give -635.
  position.offset = kScreenWidth * position.ly + position.lx;
  advance_angle(a, kAngleStep);
  return position;
}

const EffectProgram program = {"bumpsoft", build, reset_angles, frame, skip_frame};

Maps built_maps() { return {slope_map, light_map, height_map}; }

}  // namespace bumpsoft
