// flash_check: each program's exact frames from the memory host measured for flashing (see
// flash_analysis.h for the rules and the viewing assumed). For each program: the worst one-second
// window at the given speed, the share of a field over the limit there and the most flashes a
// second one place makes, and the fastest speed at which no window is over.
//   flash_check [--seconds N] [--speed S] [PROGRAM...]
// Exit 0 when every program named is under the limit at that speed, 1 when one is over, 2 on a
// wrong command line or a program that cannot start.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/display_port.h"
#include "core/effect.h"
#include "host/memory/memory_host.h"
#include "picture/palette_dac.h"
#include "picture/refresh_rate.h"
#include "programs/program_table.h"
#include "text/parse_number.h"
#include "tools/capture/capture_core.h"
#include "tools/flash/flash_analysis.h"

namespace {

constexpr double kFramesPerSecond = static_cast<double>(kDotClockHz) / kDotClocksPerRefresh;

int usage() {
  std::fprintf(stderr,
               "usage: flash_check [--seconds N] [--speed S] [PROGRAM...]\n"
               "  PROGRAM: " BUMPFX_PROGRAM_CHOICES
               " (all when none is named)\n"
               "  --seconds N  frames measured from the start (default 60 seconds' worth)\n"
               "  --speed S    the rate as a share of 70.086 Hz, above 0 and at most 1 (default 1)\n");
  return 2;
}

void describe(const char* kind, const FieldVerdict& verdict) {
  if (verdict.most_transitions == 0) {
    std::printf("  %s: none\n", kind);
    return;
  }
  std::printf("  %s: %s, %.0f%% of a 10-degree field (at %d,%d) over, up to %.1f flashes a second\n", kind,
              verdict.over() ? "OVER the limit" : "under the limit", verdict.share * 100, verdict.left,
              verdict.top, verdict.most_flashes());
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seconds = 60;
  double speed = 1;
  std::vector<const EffectProgram*> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--seconds" || argument == "--speed") && i + 1 == argc) return usage();
    if (argument == "--seconds") {
      if (parse_number(argv[++i], 3600, seconds) != NumberRead::kNumber || seconds == 0) return usage();
    } else if (argument == "--speed") {
      char* end = nullptr;
      speed = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(speed > 0 && speed <= 1)) return usage();
    } else if (const EffectProgram* program = find_program(argument)) {
      programs.push_back(program);
    } else {
      return usage();
    }
  }
  if (programs.empty()) programs.assign(std::begin(kPrograms), std::end(kPrograms));
  const int frames = static_cast<int>(seconds * kFramesPerSecond);
  const int own_window = window_frames_at(kFramesPerSecond);
  std::printf(
      "%d frames (%llu s at 70.086 Hz) of each program at speed %g (%.3f frames a second);\n"
      "a 10-degree field is %dx%d frame pixels (341x256 of the picture shown 4:3 at 1024x768)\n",
      frames, static_cast<unsigned long long>(seconds), speed, kFramesPerSecond * speed, kFieldWidth,
      kFieldHeight);
  bool any_over = false;
  for (const EffectProgram* program : programs) {
    memory_host::reset();
    try {
      start_effect(*program);
    } catch (const memory_host::Terminated& ended) {
      std::fprintf(stderr, "flash_check: %s did not start (exit %d)\n", program->name, ended.code);
      return 2;
    }
    FlashAnalysis analysis;
    for (int frame = 0; frame < frames; ++frame) {
      program->frame(frame_buffer());
      analysis.add_frame(memory_host::screen(), widen_palette(memory_host::palette()));
    }
    const WindowReport worst = analysis.worst_window(kFramesPerSecond * speed);
    const double start = (worst.first_change - 1) / (kFramesPerSecond * speed);
    std::printf("%s: %s; worst one-second window: frames %d-%d (from %.2f s)\n", program->name,
                worst.over() ? "OVER the limit" : "under the limit", worst.first_change - 1,
                worst.first_change + worst.window_frames - 1, start);
    describe("general flashes", worst.general);
    describe("red flashes", worst.red);
    const int passing = analysis.longest_passing_window(own_window);
    if (passing == own_window) {
      std::printf("  under the limit at its own rate\n");
    } else {
      std::printf("  under the limit at %d frames a second or fewer: speed %.2f or slower\n", passing,
                  static_cast<int>(passing / kFramesPerSecond * 100) / 100.0);
    }
    any_over = any_over || worst.over();
  }
  return any_over ? 1 : 0;
}
