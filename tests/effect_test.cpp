// The frame loop every program shares, on the memory host: when Esc ends it and what a failed
// map request reports.
#include "core/effect.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/memory/memory_host.h"
#include "programs/bumpxy/bumpxy.h"
#include "tests/support/effect_harness.h"

namespace {

// Drives the shared frame loop on the memory host, with key codes scripted against the number of
// the keyboard port read that will see them. The loop reads the port once at the top of each
// frame, so read n comes just before frame n, counted from 0, and the read that finds Esc draws
// nothing. Ending the program arrives as a Terminated exception carrying the exit code. The tests
// cover whole runs, single steps compared with separately drawn frames, and a failed map request.
struct LoopResult {
  int exit_code;
  long frames_drawn;
  long frames_presented;
  memory_host::Mode mode;
};

LoopResult run_with_keys(const std::vector<std::pair<long, std::uint8_t>>& keys) {
  memory_host::reset();
  memory_host::use_map_pool();
  for (const auto& [port_read, code] : keys) memory_host::script_key(port_read, code);
  // The exit code stays at -1 if the run returns without throwing Terminated, which no expected
  // value matches.
  LoopResult result{-1, 0, 0, memory_host::Mode::kGraphics};
  try {
    char name[] = "bumpxy";
    // The array ends in a null pointer, as argv does, and the name is a writable array because the
    // parameter is not const.
    char* arguments[] = {name, nullptr};
    run_effect(bumpxy::program, 1, arguments);
  } catch (const memory_host::Terminated& t) {
    result.exit_code = t.code;
  }
  // The last read is the one that saw Esc and led to no frame, so it is taken off: Esc at read 3
  // makes four reads and three frames.
  result.frames_drawn = memory_host::port_reads() - 1;
  result.frames_presented = memory_host::frames_presented();
  result.mode = memory_host::mode();
  return result;
}

// A release is the key's code with the top bit set: 0x01 becomes 0x81, and 0x1E becomes 0x9E.
constexpr std::uint8_t kEsc = 0x01, kEscUp = 0x81;

TEST(FrameLoop, EscEndsTheRunAtTheTopOfTheNextFrame) {
  struct Case {
    const char* what;
    std::vector<std::pair<long, std::uint8_t>> keys;
    long frames;
  };
  // Several codes on one read leave the last one showing. With Esc down and up both at read 2, the
  // loop sees 0x81 and carries on until the Esc at read 6.
  const std::vector<Case> cases = {
      {"esc before the first frame", {{0, kEsc}}, 0},
      {"esc during frame 2", {{3, kEsc}}, 3},
      {"esc held with repeats", {{2, kEsc}, {3, kEsc}, {4, kEsc}}, 2},
      {"esc down and up within a frame is missed", {{2, kEsc}, {2, kEscUp}, {6, kEsc}}, 6},
      {"another key after esc hides it", {{2, kEsc}, {2, 0x1E}, {4, kEsc}}, 4},
      {"other keys and releases keep it running",
       {{1, 0x1E}, {2, 0x9E}, {3, 0x1D}, {3, 0x2E}, {4, 0xAE}, {4, 0x9D}, {5, 0x46}, {6, kEsc}},
       6},
      {"esc release alone does nothing", {{1, kEscUp}, {3, kEsc}}, 3},
  };
  for (const Case& c : cases) {
    const LoopResult result = run_with_keys(c.keys);
    EXPECT_EQ(result.exit_code, 0) << c.what;
    EXPECT_EQ(result.frames_drawn, c.frames) << c.what;
    EXPECT_EQ(result.frames_presented, c.frames) << c.what << ": every drawn frame is shown, once";
    EXPECT_EQ(result.mode, memory_host::Mode::kText) << c.what;
  }
  EXPECT_STREQ(memory_host::program_name(), "bumpxy");
}

// A frontend that calls once a frame gets run_effect's frames and its Esc rule, one step at a time.
TEST(FrameLoop, StepEffectIsOneFrameOfRunEffect) {
  std::vector<std::uint64_t> drawn;
  for (long frame = 0; frame < 3; ++frame) {
    // Each reference starts afresh because draw_frame counts from the first frame; carrying on
    // from the previous pass would move the light too far.
    start_in_memory(bumpxy::program);
    draw_frame(bumpxy::program, frame);
    drawn.push_back(frame_digest(memory_host::screen()));
  }
  start_in_memory(bumpxy::program);
  // Reads 0 to 2 belong to the three steps that draw, so read 3 is the fourth step's.
  memory_host::script_key(3, kEsc);
  for (long frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(step_effect(bumpxy::program)) << frame;
    EXPECT_EQ(memory_host::frames_presented(), frame + 1);
    EXPECT_EQ(frame_digest(memory_host::screen()), drawn[frame]) << "frame " << frame;
  }
  EXPECT_FALSE(step_effect(bumpxy::program)) << "esc down at the top of the fourth frame";
  EXPECT_EQ(memory_host::frames_presented(), 3) << "a step that ends the effect draws nothing";
  EXPECT_EQ(memory_host::mode(), memory_host::Mode::kGraphics) << "the host decides when to finish";
  int code = -1;
  try {
    // finish_effect ends by throwing, so the code is caught here and the mode can still be checked
    // afterwards.
    finish_effect();
  } catch (const memory_host::Terminated& t) {
    code = t.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(memory_host::mode(), memory_host::Mode::kText);
}

TEST(FrameLoop, MapFailureReportsRuntimeError203BeforeTheDisplayChanges) {
  memory_host::reset();
  // Failing the last of the four requests shows that the display stays in text mode even when the
  // earlier maps were granted.
  memory_host::use_map_pool(4);  // bumpxy needs four maps
  testing::internal::CaptureStdout();
  int code = -1;
  char name[] = "bumpxy", unknown[] = "-install";
  char* arguments[] = {name, unknown, nullptr};
  try {
    run_effect(bumpxy::program, 2, arguments);
  } catch (const memory_host::Terminated& t) {
    code = t.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 203);
  EXPECT_EQ(memory_host::mode(), memory_host::Mode::kText);
  // No port read means that the frame loop was never entered.
  EXPECT_EQ(memory_host::port_reads(), 0);
  // The address may differ between runs, so its form is checked and not its value. The length must
  // be right first, as fixed positions are read below.
  ASSERT_EQ(out.size(), std::string("Runtime error 203 at 0000:0000.\r\n").size()) << out;
  EXPECT_EQ(out.substr(0, 21), "Runtime error 203 at ");
  EXPECT_EQ(out.substr(out.size() - 3), ".\r\n");
  // The prefix takes 21 characters, so the two groups of four upper-case hex digits sit at 21 to
  // 24 and 26 to 29, around the colon at 25.
  for (int i : {21, 22, 23, 24, 26, 27, 28, 29})
    EXPECT_TRUE(std::isxdigit(out[i]) && !std::islower(out[i])) << out;
  EXPECT_EQ(out[25], ':');
  EXPECT_EQ(memory_host::arguments(), (std::vector<std::string>{"bumpxy", "-install"}))
      << "the port has the command line before the first map is asked for";
}

}  // namespace
