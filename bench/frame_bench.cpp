// Benchmarks of everything a frame costs, run by `./dev bench`: each program's renderer in every
// implementation on the program's own maps over a spread of light positions, next to its plain
// transcription and a 64000-byte copy; the builds, one light-path step and the window host's
// colour conversion. A summary table follows the benchmark output.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/baseline_renderers.h"
#include "bench/summary_reporter.h"
#include "core/display_port.h"
#include "core/light_spot.h"
#include "core/effect.h"
#include "core/sweep_light.h"
#include "core/cpu_features.h"
#include "core/render_sweep.h"
#include "host/memory/memory_host.h"
#include "picture/palette_dac.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpsoft/render_linear.h"
#include "programs/bumpxy/bumpxy.h"
#include "programs/program_table.h"

namespace {

// The sweep renderers leave out row 0 and column 0, hence 199 * 319 pixels rather than 64000.
constexpr int kSweepPixels = (kScreenHeight - 1) * (kScreenWidth - 1);      // 63481
constexpr int kLinearPixels = bumpsoft::kEndPixel - bumpsoft::kFirstPixel;  // 63359

// A map copied out of a program's build, with three spare bytes so that the hardware-gather
// variant, which loads four bytes per look-up, stays inside the block.
struct alignas(64) PaddedMap {
  std::uint8_t bytes[kMapBytes + 3];
};

// The spare bytes start as zero and stay so, since only kMapBytes are copied in.
PaddedMap copy_map(const void* map) {
  PaddedMap copy{};
  std::memcpy(copy.bytes, map, kMapBytes);
  return copy;
}

// Views the copied bytes as the array type a renderer expects. The reference points into the copy
// and is valid only as long as the copy is.
template <typename Map>
const Map& as(const PaddedMap& copy) {
  return *reinterpret_cast<const Map*>(copy.bytes);
}

// Light positions of a program: sixteen frames of its own path (frames 0, 40, ..., 600) and the
// eight extremes of the light's reach, where most of the screen is clipped.
constexpr int kExtremes[][2] = {{-160, -100}, {160, -100}, {-160, 100}, {160, 100},
                                {-160, 0},    {160, 0},    {0, -100},   {0, 100}};

// next_light must advance its own angles on each call: it is called 601 times, though only every
// fortieth position is kept. The result holds 16 + 8 = 24 positions and is never empty, which
// time_frames relies on.
template <typename NextLight>
std::vector<LightPosition> light_spread(NextLight next_light) {
  std::vector<LightPosition> spread;
  for (int frame = 0; frame <= 600; ++frame) {
    const LightPosition position = next_light();
    if (frame % 40 == 0) spread.push_back(position);
  }
  // The offset is derived from the pair so that both agree: {-160, -100} gives -160 + 320 * -100 =
  // -32160.
  for (const auto& e : kExtremes) spread.push_back({e[0], e[1], e[0] + kScreenWidth * e[1]});
  return spread;
}

using SweepRenderer = void (*)(FrameBuffer&, const LightMap&, const SlopeMap&, const SlopeMap&,
                               const RowOffsetTable&, LightPosition);
using LinearRenderer = void (*)(FrameBuffer&, const LightMap&, const SlopeMap&, std::int32_t);

// The name becomes the last part of the benchmark's name, and the summary builds the same string
// again to find the time.
template <typename Renderer>
struct Variant {
  std::string name;
  Renderer render;
};

struct SweepProgram {
  std::string name;
  PaddedMap light, slopes_x, slopes_y;
  // Borrowed, unlike the maps: the table has to stay in place for as long as this program is
  // rendered.
  const RowOffsetTable* rows;
  std::vector<LightPosition> spread;

  void render(SweepRenderer renderer, FrameBuffer& screen, const LightPosition& position) const {
    renderer(screen, as<LightMap>(light), as<SlopeMap>(slopes_x), as<SlopeMap>(slopes_y), *rows, position);
  }
};

struct LinearProgram {
  std::string name;
  PaddedMap light, slopes;
  std::vector<LightPosition> spread;

  // Only the flat offset reaches the linear renderers; lx and ly are not used here.
  void render(LinearRenderer renderer, FrameBuffer& screen, const LightPosition& position) const {
    renderer(screen, as<LightMap>(light), as<SlopeMap>(slopes), position.offset);
  }
};

// Shared by the benchmarks: timed frames and the plain copy go to screen, while expected holds the
// reference's frame during the check.
alignas(64) FrameBuffer screen;
alignas(64) FrameBuffer expected;

// Every variant must give the reference's bytes at every position before it is timed.
template <typename Program, typename Renderer>
bool matches_reference(const Program& program, Renderer renderer, Renderer reference) {
  for (const LightPosition& position : program.spread) {
    std::memset(screen, 0xA5, sizeof screen);
    std::memset(expected, 0xA5, sizeof expected);
    program.render(reference, expected, position);
    program.render(renderer, screen, position);
    if (std::memcmp(screen, expected, sizeof screen) != 0) return false;
  }
  return true;
}

// One iteration draws one frame; the iterations go round the whole spread.
template <typename Program, typename Renderer>
void time_frames(benchmark::State& state, const Program& program, Renderer renderer, Renderer reference,
                 int pixels) {
  // The library may call this function several times while it settles the iteration count, and the
  // check is repeated each time, outside the timed loop. After an error the reporter records no
  // time, so the variant has no row in the summary.
  if (!matches_reference(program, renderer, reference)) {
    state.SkipWithError("differs from the reference");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) {
    program.render(renderer, screen, program.spread[next]);
    // Makes the compiler treat the frame as read, so that it cannot drop the drawing as unused.
    benchmark::ClobberMemory();
    // Wraps by comparison, not division, to add little to the timed loop: with 24 positions, 23 is
    // followed by 0.
    next = next + 1 == program.spread.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

// Called once to register the benchmarks and again to print their rows, so both calls must yield
// the same names; the rows appear in this order.
std::vector<Variant<SweepRenderer>> sweep_variants() {
  std::vector<Variant<SweepRenderer>> variants = {{"baseline", render_sweep_baseline},
                                                  {"reference", render_sweep_reference}};
#if BUMPFX_X86_64
  variants.push_back({"sse2", render_sweep_sse2});
  // These two hold AVX2 instructions, which a processor without them cannot execute, so they are
  // not even listed there.
  if (cpu_has_avx2()) {
    variants.push_back({"avx2", render_sweep_avx2});
    variants.push_back({"avx2_hardware_gather", render_sweep_hardware_gather});
  }
#endif
#if BUMPFX_ARM64
  variants.push_back({"neon", render_sweep_neon});
#endif
  // The dispatcher comes last, timed as a program would call it, including its choice of
  // implementation.
  variants.push_back({"render_sweep", render_sweep});
  return variants;
}

// Follows the same pattern as sweep_variants, with the names shared between registration and
// summary, but has no hardware-gather entry.
std::vector<Variant<LinearRenderer>> linear_variants() {
  std::vector<Variant<LinearRenderer>> variants = {{"baseline", render_linear_baseline},
                                                   {"reference", bumpsoft::render_linear_reference}};
#if BUMPFX_X86_64
  variants.push_back({"sse2", bumpsoft::render_linear_sse2});
  if (cpu_has_avx2()) variants.push_back({"avx2", bumpsoft::render_linear_avx2});
#endif
#if BUMPFX_ARM64
  variants.push_back({"neon", bumpsoft::render_linear_neon});
#endif
  variants.push_back({"render_linear", bumpsoft::render_linear});
  return variants;
}

// What the window host does with every frame before the display gets it: each screen byte
// through the 256-entry colour table into a row of 32-bit ARGB8888 texture pixels.
void convert_to_argb8888(const FrameBuffer& frame, const std::uint32_t (&colours)[256], std::uint8_t* pixels,
                         int pitch) {
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * pitch);
    const std::uint8_t* source = frame + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[source[x]];
  }
}

// The ramp as the window host expands it: 6-bit DAC components to 8 bits, opaque.
void ramp_colours(std::uint32_t (&colours)[256]) {
  memory_host::reset();
  // Setting the mode resets the palette to the host's default, so the ramp has to be loaded after
  // it and read back last.
  set_graphics_mode("bench");
  load_ramp();
  const Palette8 widened = widen_palette(memory_host::palette());
  for (int i = 0; i < 256; ++i) {
    // Packs alpha, red, green and blue from the top byte down: components 255, 128, 0 become
    // 0xFFFF8000.
    colours[i] = 0xFF000000u | std::uint32_t{widened[i * 3]} << 16 | std::uint32_t{widened[i * 3 + 1]} << 8 |
                 widened[i * 3 + 2];
  }
}

// Registers two benchmarks that run only later, from main. They hold a reference to the program,
// which must still exist then.
void register_builds_and_steps(const EffectProgram& program) {
  benchmark::RegisterBenchmark(("build/" + std::string(program.name)).c_str(), [&program](
                                                                                   benchmark::State& state) {
    for (auto _ : state) {
      memory_host::use_map_pool();  // the same pool blocks every time, as a fresh process would get
      program.build();
      benchmark::ClobberMemory();
    }
    memory_host::reset();  // later builds from the heap again
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("light_step/" + std::string(program.name)).c_str(),
                               [&program](benchmark::State& state) {
                                 // Each call starts from the same angles, so that every
                                 // measurement walks the same stretch of the light's path.
                                 program.reset_angles();
                                 for (auto _ : state) {
                                   program.skip_frame();
                                   benchmark::ClobberMemory();
                                 }
                               });
}

// ---- summary ----

std::string cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    // The search is limited to position 0, which makes it a prefix test. The + 2 skips the colon
    // and the space after it. Without such a line, or without the file, the answer is "unknown".
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// copy_ns must not be 0, as it is a divisor; print_summary returns early in that case. For 63481
// pixels, a variant at 6348.1 ns against a baseline of 63481 ns prints 6.3 us, 0.100 ns per pixel
// and 10.00x.
template <typename Renderer>
void print_renderer_rows(const SummaryReporter& results, const std::string& program,
                         const std::vector<Variant<Renderer>>& variants, int pixels, double copy_ns) {
  const double baseline_ns = results.ns("frame/" + program + "/baseline");
  for (const auto& variant : variants) {
    const double ns = results.ns("frame/" + program + "/" + variant.name);
    // A time of 0 means the benchmark was filtered out or failed its check.
    if (ns == 0) continue;
    char speed_up[16] = "-";  // the baseline was filtered out
    if (baseline_ns != 0) std::snprintf(speed_up, sizeof speed_up, "%.2fx", baseline_ns / ns);
    std::printf("  %-9s %-21s %10.1f %9.3f %10s %9.1fx\n", program.c_str(), variant.name.c_str(), ns / 1000,
                ns / pixels, speed_up, ns / copy_ns);
  }
}

void print_summary(const SummaryReporter& results, const std::vector<std::string>& sweep_programs) {
  const double copy_ns = results.ns("copy/memcpy_64000");
  if (copy_ns == 0) return;  // filtered out: nothing to relate the frames to
  std::printf("\nSummary (%s per benchmark; CPU: %s)\n", results.has_medians() ? "median" : "mean",
              cpu_model().c_str());
  std::printf("  %-9s %-21s %10s %9s %10s %10s\n", "program", "renderer", "us/frame", "ns/pixel", "vs base",
              "x memcpy");
  std::printf("  %-9s %-21s %10.1f %9.3f %10s %9.1fx\n", "-", "memcpy 64000 bytes", copy_ns / 1000,
              copy_ns / kScreenPixels, "", 1.0);
  for (const std::string& program : sweep_programs) {
    print_renderer_rows(results, program, sweep_variants(), kSweepPixels, copy_ns);
  }
  print_renderer_rows(results, "bumpsoft", linear_variants(), kLinearPixels, copy_ns);
  std::printf(
      "  vs base: speed-up over the plain per-pixel transcription in the same run;\n"
      "  x memcpy: frame time over the time of one 64000-byte copy.\n");
  std::vector<std::string> others;
  for (const char* step : {"build/", "light_step/"}) {
    for (const EffectProgram* program : kPrograms) others.push_back(step + std::string(program->name));
  }
  others.push_back("host/colour_table_argb8888");
  for (const std::string& name : others) {
    // The reporter gives nanoseconds whatever unit a benchmark was registered with, so the builds,
    // shown in milliseconds during the run, appear here in microseconds.
    if (const double ns = results.ns(name); ns != 0) std::printf("  %-31s %12.1f us\n", name.c_str(), ns / 1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the options it knows; anything left over ends the run before a map is
  // built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The maps through each program's own build, from the heap, copied before the next build.
  std::vector<SweepProgram> sweep_programs;
  bumpxy::program.build();
  const bumpxy::Maps xy = bumpxy::built_maps();
  sweep_programs.push_back(
      {"bumpxy", copy_map(xy.light), copy_map(xy.slopes_x), copy_map(xy.slopes_y), xy.rows, {}});
  bumpdiag::program.build();
  const bumpdiag::Maps diag = bumpdiag::built_maps();
  // This program has a single slope map, so it is copied into both places and the renderer still
  // reads two separate blocks.
  sweep_programs.push_back(
      {"bumpdiag", copy_map(diag.light), copy_map(diag.slopes), copy_map(diag.slopes), diag.rows, {}});
  for (SweepProgram& program : sweep_programs) {
    // Fresh angles for each program, captured by reference so that every call in light_spread
    // continues from the one before.
    AngleAccumulator angle1{}, angle2{};
    program.spread = light_spread([&] { return sweep_light(angle1, angle2, *program.rows); });
  }
  bumpsoft::program.build();
  const bumpsoft::Maps soft = bumpsoft::built_maps();
  AngleAccumulator soft_angle{};
  const LinearProgram linear{"bumpsoft", copy_map(soft.light), copy_map(soft.slopes),
                             light_spread([&] { return bumpsoft::soft_light(soft_angle); })};

  static std::uint8_t copy_source[kScreenPixels];
  benchmark::RegisterBenchmark("copy/memcpy_64000", [](benchmark::State& state) {
    for (auto _ : state) {
      std::memcpy(screen, copy_source, sizeof screen);
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kScreenPixels);
  });
  std::vector<std::string> sweep_names;
  // The benchmarks keep references to these elements, so the vector must not grow from here on.
  // Each variant is captured by value because the list it comes from is gone after the loop.
  for (const SweepProgram& program : sweep_programs) {
    sweep_names.push_back(program.name);
    for (const auto& variant : sweep_variants()) {
      benchmark::RegisterBenchmark(("frame/" + program.name + "/" + variant.name).c_str(),
                                   [&program, variant](benchmark::State& state) {
                                     time_frames(state, program, variant.render, render_sweep_reference,
                                                 kSweepPixels);
                                   });
    }
  }
  // linear is captured by reference, which holds because the benchmarks run before main returns.
  for (const auto& variant : linear_variants()) {
    benchmark::RegisterBenchmark(("frame/bumpsoft/" + variant.name).c_str(), [&linear,
                                                                              variant](benchmark::State& state) {
      time_frames(state, linear, variant.render, bumpsoft::render_linear_reference, kLinearPixels);
    });
  }
  for (const EffectProgram* program : kPrograms) {
    register_builds_and_steps(*program);
  }

  // Static, like shown and texture below, so that the benchmark's lambda can use them without a
  // capture.
  static std::uint32_t colours[256];
  ramp_colours(colours);
  alignas(64) static FrameBuffer shown;  // a real bumpxy frame
  // spread[1] is frame 40 of the light's own path, not one of the mostly clipped extremes.
  sweep_programs[0].render(render_sweep, shown, sweep_programs[0].spread[1]);
  static std::uint32_t texture[kScreenPixels];
  benchmark::RegisterBenchmark("host/colour_table_argb8888", [](benchmark::State& state) {
    for (auto _ : state) {
      convert_to_argb8888(shown, colours, reinterpret_cast<std::uint8_t*>(texture), kScreenWidth * 4);
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenPixels);
  });

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, since the reporter's times are empty until then.
  print_summary(reporter, sweep_names);
  benchmark::Shutdown();
  return 0;
}
