#include "programs/bumpdiag/bumpdiag.h"

#include "core/display_port.h"
#include "core/height_field.h"
#include "core/light_spot.h"

namespace bumpdiag {
namespace {

// Row 199 of the slope map is never computed and keeps the 0 it was obtained with: the bottom
// row is lit as a flat surface.
SlopeMap* slopes;
LightMap* light;
HeightMap* heights;
RowOffsetTable rows;
AngleAccumulator angle1;
AngleAccumulator angle2;

void build() {
  slopes = static_cast<SlopeMap*>(obtain_map());
  light = static_cast<LightMap*>(obtain_map());
  build_row_offsets(rows);
  build_light_map(*light);

  heights = static_cast<HeightMap*>(obtain_map());
  NoiseGenerator noise;
  fill_noise(*heights, noise);
  smooth_pass(*heights);
  smooth_pass(*heights);
  stamp_logo(*heights, 2, 150);  // raised pixels: 150 plus a quarter of the noise
  smooth_pass(*heights);
  smooth_pass(*heights);
  slope_diagonal(*heights, *slopes);
}

void reset_angles() {
  angle1 = {};
  angle2 = {};
}

void frame() {
  const LightPosition position = sweep_light(angle1, angle2, rows);
  render_sweep(frame_buffer(), *light, *slopes, *slopes, rows, position);
}

// The light position of a skipped frame is never used: only the angles move on.
void skip_frame() { advance_sweep_angles(angle1, angle2); }

}  // namespace

const EffectProgram program = {"bumpdiag", build, reset_angles, frame, skip_frame};

Maps built_maps() { return {slopes, light, heights, &rows}; }

}  // namespace bumpdiag
