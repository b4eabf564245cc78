#include "sweep_program.h"

#include "render_sweep.h"

void reset_sweep_angles(SweepScene& scene) {
  scene.column_angle = {};
  scene.row_angle = {};
}

void draw_sweep_frame(SweepScene& scene, FrameBuffer& screen) {
  const LightPosition position = sweep_light(scene.column_angle, scene.row_angle, scene.rows);
  render_sweep(screen, *scene.light, *scene.slopes_x, *scene.slopes_y, scene.rows, position);
}

// The light position of a skipped frame is never used: only the angles move on.
void skip_sweep_frame(SweepScene& scene) { advance_sweep_angles(scene.column_angle, scene.row_angle); }
