// The screenshot key's cost: what the frame loop pays when F12 comes (copying the frame and
// palette for the writer), against the whole save that the writer thread then does, for the 4:3
// picture at 1280x960 and for the exact frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "picture/screenshot_file.h"

namespace {

struct Scene {
  FrameBuffer screen;
  PaletteDac dac;
  std::string folder;
  PicturesPlace place;
  Scene() {
    for (int i = 0; i < kScreenPixels; ++i) screen[i] = static_cast<std::uint8_t>((i * 7 + i / 320) % 190);
    for (int i = 0; i < 256 * 3; ++i) dac.components[i] = static_cast<std::uint8_t>(i % 64);
    folder = (std::filesystem::temp_directory_path() / "bumpfx-screenshot-bench").string();
    std::filesystem::create_directories(folder);
    place = pictures_place([this](const char* name) -> const char* {
      return std::string(name) == "XDG_PICTURES_DIR" ? folder.c_str() : nullptr;
    });
  }
  ~Scene() { std::filesystem::remove_all(folder); }
  // Files are never replaced, so each round starts with an empty folder.
  void empty_folder() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
  }
};

ScreenshotKind kind_of(const benchmark::State& state) {
  return state.range(0) == 0 ? ScreenshotKind::kPicture : ScreenshotKind::kExactFrame;
}

// The frame loop's side only; the writes finish outside the timing, so a fixed number of presses
// (each untimed save of the picture takes tens of milliseconds).
void BM_ScreenshotKeyInFrameLoop(benchmark::State& state) {
  Scene scene;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    queue_screenshot(kPngScreenshotFile, {"bench", frame++, kind_of(state)}, scene.place, scene.screen, scene.dac);
    state.PauseTiming();
    finish_screenshots();
    scene.empty_folder();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScreenshotKeyInFrameLoop)
    ->ArgName("exact")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

// The whole save: the picture scaled, the PNG encoded, the file written and named.
void BM_ScreenshotSaved(benchmark::State& state) {
  Scene scene;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    queue_screenshot(kPngScreenshotFile, {"bench", frame++, kind_of(state)}, scene.place, scene.screen, scene.dac);
    finish_screenshots();
  }
}
BENCHMARK(BM_ScreenshotSaved)->ArgName("exact")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
