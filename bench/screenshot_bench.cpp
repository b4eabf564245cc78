// The screenshot key's cost: what the frame loop pays when F12 comes (copying the frame and
// palette and starting the writer), against the whole save that the writer thread then does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "picture/screenshot_file.h"

namespace {

struct Scene {
  FrameBuffer screen;
  PaletteDac dac;
  std::string folder;
  Scene() {
    for (int i = 0; i < kScreenPixels; ++i) screen[i] = static_cast<std::uint8_t>((i * 7 + i / 320) % 190);
    for (int i = 0; i < 256 * 3; ++i) dac.components[i] = static_cast<std::uint8_t>(i % 64);
    folder = (std::filesystem::temp_directory_path() / "bumpfx-screenshot-bench").string();
    std::filesystem::create_directories(folder);
  }
  ~Scene() { std::filesystem::remove_all(folder); }
};

// The frame loop's side only; the writes finish outside the timing.
void BM_ScreenshotKeyInFrameLoop(benchmark::State& state) {
  Scene scene;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    save_screenshot(scene.folder, "bench", frame++ % 8, scene.screen, scene.dac);
    state.PauseTiming();
    finish_screenshots();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScreenshotKeyInFrameLoop)->Unit(benchmark::kMicrosecond);

// The whole save: encoding the PNG and writing and renaming the file.
void BM_ScreenshotSaved(benchmark::State& state) {
  Scene scene;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    save_screenshot(scene.folder, "bench", frame++ % 8, scene.screen, scene.dac);
    finish_screenshots();
  }
}
BENCHMARK(BM_ScreenshotSaved)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
