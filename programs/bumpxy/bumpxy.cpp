#include "programs/bumpxy/bumpxy.h"

#include "core/display_port.h"
#include "core/height_field.h"
#include "core/light_spot.h"

namespace bumpxy {
namespace {

SlopeMap* slopes_x;
SlopeMap* slopes_y;
LightMap* light;
HeightMap* heights;
RowOffsetTable rows;
AngleAccumulator angle1;
AngleAccumulator angle2;

void build() {
  slopes_x = static_cast<SlopeMap*>(obtain_map());
  slopes_y = static_cast<SlopeMap*>(obtain_map());
  light = static_cast<LightMap*>(obtain_map());
  build_row_offsets(rows);
  build_light_map(*light);

  heights = static_cast<HeightMap*>(obtain_map());
  NoiseGenerator noise;
  fill_noise(*heights, noise);
  smooth_pass(*heights);
  smooth_pass(*heights);
  stamp_logo(*heights, 3, 100);  // raised pixels: 100 plus an eighth of the noise
  smooth_pass(*heights);
  slopes_xy(*heights, *slopes_x, *slopes_y);
}

void reset_angles() {
  angle1 = {};
  angle2 = {};
}

void frame() {
  const LightPosition position = sweep_light(angle1, angle2, rows);
  render_sweep(frame_buffer(), *light, *slopes_x, *slopes_y, rows, position);
}

// The light position of a skipped frame is never used: only the angles move on.
void skip_frame() { advance_sweep_angles(angle1, angle2); }

}  // namespace

const EffectProgram program = {"bumpxy", build, reset_angles, frame, skip_frame};

Maps built_maps() { return {slopes_x, slopes_y, light, heights, &rows}; }

}  // namespace bumpxy
