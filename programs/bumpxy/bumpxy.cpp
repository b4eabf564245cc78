/*
 * Builds a smoothed noise surface with a logo stamped into it, takes its slopes in two directions,
 * and leaves the results in the shared `scene`, which the effect draws from and built_maps()
 * reports after build() has run.
 */
#include "programs/bumpxy/bumpxy.h"

#include "core/height_field.h"
#include "core/light_spot.h"
#include "core/sweep_program.h"

namespace bumpxy {
namespace {

SweepScene scene;
HeightMap* heights;

void build() {
  SlopeMap& slopes_x = obtain_map<SlopeMap>();
  SlopeMap& slopes_y = obtain_map<SlopeMap>();
  LightMap& light = obtain_map<LightMap>();
  build_row_offsets(scene.rows);
  build_light_map(light);

  heights = &obtain_map<HeightMap>();
  NoiseGenerator noise;
  fill_noise(*heights, noise);
  smooth_pass(*heights);
  smooth_pass(*heights);
  stamp_logo(*heights, 3, 100);  // raised pixels: 100 plus an eighth of the noise
  // Smoothing after the stamp softens the logo's edges before slopes are taken.
  smooth_pass(*heights);
  slopes_xy(*heights, slopes_x, slopes_y);

  scene.slopes_x = &slopes_x;
  scene.slopes_y = &slopes_y;
  scene.light = &light;
}

}  // namespace

const EffectProgram program = sweep_program<scene>("bumpxy", build);

Maps built_maps() { return {scene.slopes_x, scene.slopes_y, scene.light, heights, &scene.rows}; }

}  // namespace bumpxy
