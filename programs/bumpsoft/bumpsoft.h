// bumpsoft: the logo alone as a soft cushion, smoothed ten times, lit by a light on a one-angle
// path (sine for the column, cosine for the row) and drawn by render_linear, whose slope shifts
// the linear pixel index.
#pragma once

#include "core/effect.h"
#include "core/float48.h"
#include "core/screen_map.h"
#include "core/sweep_light.h"

namespace bumpsoft {

extern const EffectProgram program;

// Step of the angle: the same 0.2182346238746 rad as the sweeping light's column angle.
constexpr long double kAngleStep = kColumnAngleStep;
// The row follows cos(a * 0.93124786).
constexpr long double kVerticalFrequency = 0xEE66427F2B843D3Cp-64L;

// The light of this frame from angle a, then a advanced by its step.
LightPosition soft_light(AngleAccumulator& a);

// The maps the last build made, for tests and benchmarks.
struct Maps {
  const SlopeMap* slopes;
  const LightMap* light;
  const HeightMap* heights;
};
Maps built_maps();

}  // namespace bumpsoft
