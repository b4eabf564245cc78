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

// What lies beside a copied bumpshot as its plugin: bytes of its own or a stand-in's file.
std::string real_plugin() { return read_file(fs::path(BUMPSHOT_PATH).parent_path() / "bumpshot-video.so"); }

std::string for_another_machine() {
  std::string plugin = real_plugin();
  plugin[18] = static_cast<char>(
      static_cast<unsigned char>(plugin[18]) == 0xB7 ? 0x3E : 0xB7);  // e_machine: arm64, or x86-64 on arm64
  plugin[19] = 0;
  return plugin;
}

TEST(BumpshotEncoderPlugin, WithoutAUsablePluginWebpAndVideoAreRefusedInOneLine) {
  const struct {
    const char* title;
    std::string (*plugin)();  // nullptr: nothing lies there
    const char* says;
  } plugins[] = {
      {"no plugin", nullptr, "bumpshot-video.so is neither in "},
      {"not a library", [] { return std::string("not a library"); }, "is not a shared library"},
      {"cut short at 800 bytes", [] { return real_plugin().substr(0, 800); }, "is cut short: 800 bytes where"},
      {"cut short at 30,000 bytes", [] { return real_plugin().substr(0, 30000); }, "is cut short: 30000 bytes"},
      {"built for another machine", for_another_machine, "is built for "},
      {"an older build of the same version", [] { return read_file(older_plugin); }, "is from an older build"},
      {"another interface", [] { return read_file(other_interface_plugin); }, "has interface 1 "},
#ifdef sanitizer_plugin
      {"a sanitizer build", [] { return read_file(sanitizer_plugin); }, "is a sanitizer build (it needs libasan"},
#endif
  };
  for (const auto& p : plugins) {
    Scratch scratch;
    const fs::path copy = scratch.dir / "bumpshot";
    fs::copy_file(BUMPSHOT_PATH, copy);
    if (p.plugin != nullptr) std::ofstream(scratch.dir / "bumpshot-video.so", std::ios::binary) << p.plugin();
    Launch launch;
    launch.executable = copy.string();
    for (const char* output : {"a.webp", "a.mp4", "a.webm"}) {
      const std::string what = std::string(output) + ", " + p.title;
      const ProcessResult run = launch_bumpshot({"bumpsoft", "0-1", (scratch.dir / output).string()}, launch);
      EXPECT_EQ(run.exit_code, 2) << what;
      EXPECT_EQ(run.err.rfind("bumpshot: cannot write '", 0), 0u) << what << ": " << run.err;
      EXPECT_NE(run.err.find("its encoder is missing: "), std::string::npos) << what << ": " << run.err;
      EXPECT_NE(run.err.find(p.says), std::string::npos) << what << ": " << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line, got " << run.err;
      EXPECT_EQ(run.out, "") << what;
      std::set<std::string> left = {"bumpshot"};  // nothing beside what the test put there
      if (p.plugin != nullptr) left.insert("bumpshot-video.so");
      EXPECT_EQ(scratch.entries(), left) << what;
    }
    const ProcessResult png = launch_bumpshot({"bumpsoft", "0", (scratch.dir / "a.png").string()}, launch);
    EXPECT_EQ(png.exit_code, 0) << png.err;
    EXPECT_TRUE(fs::exists(scratch.dir / "a.png"));
  }
}

}  // namespace
