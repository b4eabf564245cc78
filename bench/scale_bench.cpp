// The crisp scale, run by `./dev bench`: the plain crisp_scale and the streaming one that the
// window uses, at the default window (1280x960) and a large one (1920x1440), beside a copy of the
// same number of bytes (the floor: writing the picture once).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "picture/crisp_scale.h"

namespace {

// Both sizes are 4:3. The 320 columns fit exactly 4 and 6 times, but the 200 rows come to 4.8 and
// 7.2 window rows each. Registration and the final table both walk this list.
constexpr int kSizes[][2] = {{1280, 960}, {1920, 1440}};

// A made-up frame without flat areas: modulo 256, a pixel differs from its right neighbour by 37
// and from the one below by 75. Pixel 321 gets 11888 & 0xFF = 112, which the grey colour table
// turns into 0xFF707070.
struct Source {
  FrameBuffer screen;
  std::uint32_t colours[256];
  Source() {
    for (int p = 0; p < kScreenPixels; ++p) screen[p] = static_cast<std::uint8_t>((p * 37 + p / 320 * 11) & 0xFF);
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (i * 0x010101u);
  }
};

std::string size_name(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The benchmarks run after this function has returned, so source must outlive them; sizes and
// function pointers are captured by value because they are locals here.
void register_benchmarks(const Source& source) {
  using Scale = void (*)(CrispScale&, const FrameBuffer&, const std::uint32_t(&)[256], std::uint8_t*, int);
  const struct {
    const char* name;
    // The streaming scale is wrapped in a lambda without captures, which converts to this pointer
    // type, so one benchmark body serves both.
    Scale scale;
  } scales[] = {{"plain", crisp_scale},
                {"streaming", [](CrispScale& crisp, const FrameBuffer& screen, const std::uint32_t(&colours)[256],
                                 std::uint8_t* pixels, int pitch) {
                   crisp_scale_streaming(crisp, screen, colours, pixels, pitch);  // every row written
                 }}};
  for (const auto& size : kSizes) {
    const int width = size[0], height = size[1];
    // Widened before multiplying. It is the buffer size and also the throughput per iteration:
    // 1280 * 960 * 4 = 4915200 bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    for (const auto& scale : scales) {
      benchmark::RegisterBenchmark(("scale/" + std::string(scale.name) + "/" + size_name(width, height)).c_str(),
                                   [&source, width, height, bytes, scale = scale.scale](benchmark::State& state) {
                                     CrispScale crisp;
                                     // The preparation must match the size passed to the scale. It
                                     // is done before the loop, so its cost is not in the measured
                                     // time.
                                     prepare_crisp_scale(crisp, width, height);
                                     // The vector fills itself with zeros, so its memory has
                                     // already been touched once when timing starts.
                                     std::vector<std::uint8_t> window(bytes);
                                     for (auto _ : state) {
                                       scale(crisp, source.screen, source.colours, window.data(), width * 4);
                                       benchmark::ClobberMemory();
                                     }
                                     state.SetBytesProcessed(
                                         static_cast<std::int64_t>(state.iterations() * bytes));
                                   });
    }
    benchmark::RegisterBenchmark(("copy/" + size_name(width, height)).c_str(), [bytes](benchmark::State& state) {
      // Both buffers are filled in advance too, which keeps the first touch of their memory out of
      // the copy's time.
      std::vector<std::uint8_t> from(bytes, 1), to(bytes);
      for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Static, so the frame and colours the benchmarks refer to exist for the whole run.
  static const Source source;
  register_benchmarks(source);
  // Registration may come first because the command line's filter is applied only when the
  // benchmarks are run.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nProcessor scale (us per frame; x copy: over a copy of the picture's bytes)\n");
  std::printf("  %-10s %-10s %10s %8s\n", "size", "scale", "us/frame", "x copy");
  for (const auto& size : kSizes) {
    const std::string name = size_name(size[0], size[1]);
    // The names are rebuilt here exactly as they were registered; a mismatch would read as 0 and
    // silently drop the row.
    const double copy_ns = reporter.ns("copy/" + name);
    if (copy_ns != 0) std::printf("  %-10s %-10s %10.1f %7.2fx\n", name.c_str(), "copy", copy_ns / 1000, 1.0);
    for (const char* scale : {"plain", "streaming"}) {
      const double ns = reporter.ns("scale/" + std::string(scale) + "/" + name);
      // Both times are needed for the ratio, so filtering out the copy also hides the scales of
      // that size. A scale at 2000000 ns beside a copy at 1000000 ns prints 2000.0 and 2.00x.
      if (ns != 0 && copy_ns != 0)
        std::printf("  %-10s %-10s %10.1f %7.2fx\n", name.c_str(), scale, ns / 1000, ns / copy_ns);
    }
  }
  return 0;
}
