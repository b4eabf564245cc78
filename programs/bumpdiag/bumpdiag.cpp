#include "programs/bumpdiag/bumpdiag.h"

#include "core/height_field.h"
#include "core/light_spot.h"
#include "core/sweep_program.h"

namespace bumpdiag {
namespace {

SweepScene scene;
HeightMap* heights;

void build() {
  // Row 199 of the slope map is never computed and keeps the 0 it was obtained with: the bottom
  // row is lit as a flat surface.
  SlopeMap& slopes = obtain_map<SlopeMap>();
  LightMap& light = obtain_map<LightMap>();
  build_row_offsets(scene.rows);
  build_light_map(light);

  heights = &obtain_map<HeightMap>();
  NoiseGenerator noise;
  fill_noise(*heights, noise);
  smooth_pass(*heights);
  smooth_pass(*heights);
  stamp_logo(*heights, 2, 150);  // raised pixels: 150 plus a quarter of the noise
  smooth_pass(*heights);
  smooth_pass(*heights);
  slope_diagonal(*heights, slopes);

  scene.slopes_x = &slopes;  // one slope shifts both axes
  scene.slopes_y = &slopes;
  scene.light = &light;
}

}  // namespace

const EffectProgram program = sweep_program<scene>("bumpdiag", build);

Maps built_maps() { return {scene.slopes_x, scene.light, heights, &scene.rows}; }

}  // namespace bumpdiag
