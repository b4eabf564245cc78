// Test-only Windows program: the effects' own steps on the memory host, each requested frame
// written as a binary PGM of palette indices, byte for byte as bumpshot writes it on Linux. The
// Wine tests run it and compare its files with bumpshot's, which shows the MinGW-w64 build draws
// the same frames. usage: frame_writer PROGRAM FOLDER FRAME...
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/display_port.h"
#include "host/memory/memory_host.h"
#include "text/parse_number.h"
#include "tools/capture/capture_core.h"

namespace {

bool write_frame(const EffectProgram& program, const std::string& folder, std::uint64_t number) {
  memory_host::reset();
  memory_host::use_map_pool();  // the same four maps for every frame's build
  start_effect(program);
  skip_frames(program, number);
  program.frame(frame_buffer());
  const std::string path = folder + "/" + program.name + "-" + std::to_string(number) + ".pgm";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = write_pgm(file, memory_host::screen());
  written = std::fclose(file) == 0 && written;
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: frame_writer PROGRAM FOLDER FRAME...\n", stderr);
    return 2;
  }
  const EffectProgram* program = find_program(argv[1]);
  if (program == nullptr) {
    std::fprintf(stderr, "frame_writer: no program named %s\n", argv[1]);
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    std::uint64_t number = 0;
    if (parse_number(argv[i], INT64_MAX, number) != NumberRead::kNumber) {
      std::fprintf(stderr, "frame_writer: %s is not a frame number\n", argv[i]);
      return 2;
    }
    if (!write_frame(*program, argv[2], number)) {
      std::fprintf(stderr, "frame_writer: cannot write frame %s into %s\n", argv[i], argv[2]);
      return 1;
    }
  }
  return 0;
}
