/*
 * Gates a steady-clock reading on an environment variable, which counts even when empty, and takes
 * it before the printing starts.
 */
#include "host/sdl/first_frame_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

bool first_frame_report_asked() { return std::getenv("BUMPFX_REPORT_FIRST_FRAME") != nullptr; }

void report_first_frame() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::fprintf(stderr, "frame 0 presented at %.6f s on the steady clock\n", seconds);
}
