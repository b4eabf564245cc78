// bumpdiag: a noise surface with a high embossed logo, lit through one diagonal slope map that
// shifts both axes of the light lookup, on the same two-angle path as bumpxy.
#pragma once

#include "core/effect.h"
#include "core/screen_map.h"
#include "core/sweep_light.h"

namespace bumpdiag {

extern const EffectProgram program;

// The maps the last build made, for tests and benchmarks.
struct Maps {
  const SlopeMap* slopes;
  const LightMap* light;
  const HeightMap* heights;
  const RowOffsetTable* rows;
};
Maps built_maps();

}  // namespace bumpdiag
