// The encoder plugin: only a .webp or video capture maps it (and FFmpeg's and WebP's libraries
// with it), and a bumpshot without a usable plugin refuses those in one line while every other
// format still works.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bumpshot_process.h"

namespace {

// The shared objects a running bumpshot has mapped.
std::string mapped_files(pid_t child) { return read_file("/proc/" + std::to_string(child) + "/maps"); }

TEST(BumpshotEncoderPlugin, OnlyWebpAndVideoCapturesMapTheEncoders) {
  const struct {
    const char* output;
    bool maps_encoders;
  } cases[] = {{"far.png", false}, {"far.gif", false}, {"far.pgm", false}, {"far.webp", true}, {"far.mp4", true}};
  for (const auto& c : cases) {
    Scratch scratch, logs;
    // Far enough that it is still seeking when its maps are read.
    const bool range = c.maps_encoders || std::string(c.output).ends_with(".gif");
    const std::string frames = range ? "100000000000-100000000001" : "100000000000";
    const pid_t child = start_bumpshot({"bumpxy", frames, scratch.dir / c.output}, logs.dir);
    const bool started = wait_until_writing(child, scratch.dir);
    const std::string maps = mapped_files(child);
    kill(child, SIGKILL);
    finish(child, logs.dir);
    ASSERT_TRUE(started) << c.output;
    for (const char* library : {"bumpshot-video.so", "libavcodec", "libavformat", "libwebp"}) {
      EXPECT_EQ(maps.find(library) != std::string::npos, c.maps_encoders) << c.output << ": " << library;
    }
  }
}

TEST(BumpshotEncoderPlugin, WithoutAUsablePluginWebpAndVideoAreRefusedInOneLine) {
  const struct {
    const char* plugin;  // what lies beside the copied bumpshot; nullptr: nothing
    const char* says;
  } plugins[] = {{nullptr, "bumpshot-video.so is neither in "}, {"not a library", "cannot load "}};
  for (const auto& p : plugins) {
    Scratch scratch;
    const fs::path copy = scratch.dir / "bumpshot";
    fs::copy_file(BUMPSHOT_PATH, copy);
    if (p.plugin != nullptr) std::ofstream(scratch.dir / "bumpshot-video.so") << p.plugin;
    Launch launch;
    launch.executable = copy.string();
    for (const char* output : {"a.webp", "a.mp4", "a.webm"}) {
      const std::string what = std::string(output) + (p.plugin ? ", a plugin that is not a library" : "");
      const ProcessResult run = launch_bumpshot({"bumpsoft", "0-1", (scratch.dir / output).string()}, launch);
      EXPECT_EQ(run.exit_code, 2) << what;
      EXPECT_EQ(run.err.rfind("bumpshot: cannot write '", 0), 0u) << what << ": " << run.err;
      EXPECT_NE(run.err.find("its encoder is missing: "), std::string::npos) << what << ": " << run.err;
      EXPECT_NE(run.err.find(p.says), std::string::npos) << what << ": " << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line, got " << run.err;
      EXPECT_FALSE(fs::exists(scratch.dir / output)) << what;
    }
    const ProcessResult png = launch_bumpshot({"bumpsoft", "0", (scratch.dir / "a.png").string()}, launch);
    EXPECT_EQ(png.exit_code, 0) << png.err;
    EXPECT_TRUE(fs::exists(scratch.dir / "a.png"));
  }
}

}  // namespace
