// bumpsoft: the logo alone as a soft cushion, smoothed ten times, lit by a light on a one-angle
// path (sine for the column, cosine for the row). Its slope shifts the linear pixel index, so a
// lookup that runs past a row's edge continues on the neighbouring row.
#pragma once

#include <cstdint>

#include "core/program_frame.h"
#include "core/screen_map.h"

namespace bumpsoft {

extern const EffectProgram program;

// Step of the angle: the same 0.2182346238746 rad as angle 1 of the sweeping light.
constexpr long double kAngleStep = kAngle1Step;
// The row follows cos(a * 0.93124786).
constexpr long double kVerticalFrequency = 0xEE66427F2B843D3Cp-64L;

// The light of this frame from angle a, then a advanced by its step.
LightPosition soft_light(AngleAccumulator& a);

// The drawing area of render_linear, pixel (1, 1) up to pixel (319, 198), and the index step of
// one slope unit: a row and a column at once.
constexpr int kFirstPixel = kScreenWidth + 1;
constexpr int kEndPixel = kScreenPixels - kScreenWidth;
constexpr int kDiagonal = kScreenWidth + 1;

// For p from 321 to 63679: K = offset + p + 321 * slope; the pixel shows light[K] when
// 0 < K < 64000, otherwise 0. Nothing outside that range of the screen is written. Runs the
// fastest implementation this CPU supports.
void render_linear(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                   std::int32_t offset);

// The same frame, one pixel at a time: the plain loop every faster implementation must match.
void render_linear_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes,
                             std::int32_t offset);

// The maps the last build made, for tests and benchmarks.
struct Maps {
  const SlopeMap* slopes;
  const LightMap* light;
  const HeightMap* heights;
};
Maps built_maps();

}  // namespace bumpsoft
