/*
 * Finds effect programs by exact name, steps one forward through its skip_frame, and writes a
 * frame as binary PGM.
 */
#include "tools/capture/capture_core.h"

#include <algorithm>

#include "programs/program_table.h"

const EffectProgram* find_program(std::string_view name) {
  for (const EffectProgram* program : kPrograms) {
    if (name == program->name) return program;
  }
  return nullptr;
}

void skip_frames(const EffectProgram& program, std::uint64_t frames,
                 const std::function<void(std::uint64_t done)>& progress) {
  constexpr std::uint64_t kSkipsPerReport = 1 << 16;
  // Skipping 100,000 frames reports at 65,536 and 100,000; zero frames report nothing.
  for (std::uint64_t done = 0; done < frames;) {
    const std::uint64_t chunk = std::min(kSkipsPerReport, frames - done);
    for (std::uint64_t i = 0; i < chunk; ++i) program.skip_frame();
    done += chunk;
    if (progress) progress(done);
  }
}

// The frame is an array reference, so sizeof gives all its bytes: 64,000 after a 15-byte header.
bool write_pgm(std::FILE* stream, const FrameBuffer& frame) {
  return std::fprintf(stream, "P5\n%d %d\n255\n", kScreenWidth, kScreenHeight) > 0 &&
         std::fwrite(frame, 1, sizeof frame, stream) == sizeof frame;
}
