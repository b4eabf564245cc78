#include "tests/effect_harness.h"

#include "core/display_port.h"

void draw_frame(const EffectProgram& program, long frame) {
  for (long i = 0; i < frame; ++i) program.skip_frame();
  program.frame(frame_buffer());
}

FrameFigures figures(const FrameBuffer& screen, int first, int end) {
  FrameFigures result{0, 0};
  for (int p = first; p < end; ++p) {
    result.zeros += screen[p] == 0;
    result.sum += screen[p];
  }
  return result;
}
