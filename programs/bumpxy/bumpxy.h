// bumpxy: a noise surface with a low embossed logo, lit through separate horizontal and vertical
// slope maps by the light sweeping on its two-angle path. main hands `program` to run_effect;
// bumpshot, tests and benchmarks drive the same steps.
#pragma once

#include "core/effect.h"
#include "core/screen_map.h"
#include "core/sweep_light.h"

namespace bumpxy {

extern const EffectProgram program;

// The maps the last build made, for tests and benchmarks.
struct Maps {
  const SlopeMap* slopes_x;
  const SlopeMap* slopes_y;
  const LightMap* light;
  const HeightMap* heights;
  const RowOffsetTable* rows;
};
Maps built_maps();

}  // namespace bumpxy
