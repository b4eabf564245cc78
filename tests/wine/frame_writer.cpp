// Test-only Windows program: the effects' own steps on the memory host, each requested frame
// written as a binary PGM of palette indices, byte for byte as bumpshot writes it on Linux. The
// Wine tests run it and compare its files with bumpshot's, which shows the MinGW-w64 build draws
// the same frames. usage: frame_writer PROGRAM FOLDER FRAME...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/display_port.h"
#include "core/effect.h"
#include "host/memory/map_pool.h"
#include "host/memory/memory_host.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpxy/bumpxy.h"

namespace {

const EffectProgram* find_program(const char* name) {
  for (const EffectProgram* program : {&bumpxy::program, &bumpdiag::program, &bumpsoft::program})
    if (std::strcmp(program->name, name) == 0) return program;
  return nullptr;
}

bool write_frame(const EffectProgram& program, const std::string& folder, long long number) {
  start_in_memory(program);
  for (long long i = 0; i < number; ++i) program.skip_frame();
  program.frame(frame_buffer());
  const std::string path = folder + "/" + program.name + "-" + std::to_string(number) + ".pgm";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const FrameBuffer& screen = memory_host::screen();
  bool written = std::fprintf(file, "P5\n%d %d\n255\n", kScreenWidth, kScreenHeight) > 0 &&
                 std::fwrite(screen, 1, sizeof screen, file) == sizeof screen;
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
    char* end = nullptr;
    const long long number = std::strtoll(argv[i], &end, 10);
    if (*end != '\0' || number < 0) {
      std::fprintf(stderr, "frame_writer: %s is not a frame number\n", argv[i]);
      return 2;
    }
    if (!write_frame(*program, argv[2], number)) {
      std::fprintf(stderr, "frame_writer: cannot write frame %lld into %s\n", number, argv[2]);
      return 1;
    }
  }
  return 0;
}
