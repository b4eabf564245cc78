// The steps bumpxy and bumpdiag share: the two-angle light path drawn by render_sweep over the
// maps a program's build fills in. Such a program keeps its maps in a SweepScene and takes its
// EffectProgram from sweep_program, so that only its build, the relief recipe, is its own.
#pragma once

#include "effect.h"
#include "float48.h"
#include "screen_map.h"
#include "sweep_light.h"

struct SweepScene {
  const SlopeMap* slopes_x = nullptr;
  const SlopeMap* slopes_y = nullptr;  // may be slopes_x itself: one slope for both axes
  const LightMap* light = nullptr;
  RowOffsetTable rows{};
  AngleAccumulator column_angle{};
  AngleAccumulator row_angle{};
};

// Both angles to 0, as the frame loop starts.
void reset_sweep_angles(SweepScene& scene);

// This frame's light from the angles, the angles advanced, the whole frame drawn into `screen`.
void draw_sweep_frame(SweepScene& scene, FrameBuffer& screen);

// The angles advanced exactly as draw_sweep_frame advances them, nothing drawn.
void skip_sweep_frame(SweepScene& scene);

// The program `name` drawn over `scene`, which `build` fills.
template <SweepScene& scene>
constexpr EffectProgram sweep_program(const char* name, void (*build)()) {
  return {name, build, [] { reset_sweep_angles(scene); },
          [](FrameBuffer& screen) { draw_sweep_frame(scene, screen); }, [] { skip_sweep_frame(scene); }};
}
