#include "picture/screenshot_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A writer of the test's own: saves at once, or, while `stuck`, waits inside the write as a write
// into a folder that does not answer would.
struct TestWriter {
  std::mutex lock;
  std::condition_variable changed;
  bool stuck = false, inside = false;
  int abandoned = 0;
  std::vector<std::string> lines;
};
TestWriter test_writer;

void write(const Screenshot& shot, ScreenshotOutcome& outcome) {
  std::unique_lock<std::mutex> hold(test_writer.lock);
  test_writer.inside = true;
  test_writer.changed.notify_all();
  test_writer.changed.wait(hold, [] { return !test_writer.stuck; });
  test_writer.inside = false;
  outcome.saved = true;
  outcome.name = "shot-" + std::to_string(shot.order.frame) + ".png";
  outcome.line = "saved /pictures/" + outcome.name;
}

void tell(const std::string& program, const std::string& line) {
  std::lock_guard<std::mutex> hold(test_writer.lock);
  test_writer.lines.push_back(program + ": " + line);
}

void abandon() { ++test_writer.abandoned; }  // called with the queue held, never with the writer's lock

const ScreenshotWriter kTestWriter{write, tell, abandon};

struct Frame {
  FrameBuffer screen{};
  PaletteDac dac;
};

void press(std::uint64_t frame) {
  static const Frame shown;
  queue_screenshot(kTestWriter, {"bumptest", frame}, {}, shown.screen, shown.dac);
}

std::vector<std::string> lines_told() {
  std::lock_guard<std::mutex> hold(test_writer.lock);
  std::vector<std::string> lines;
  lines.swap(test_writer.lines);
  return lines;
}

// A writer that never comes back keeps no program from ending: what it holds is given up, what
// it made removed, each press told, and the next press gets a writer of its own.
TEST(ScreenshotQueue, AStuckWriterIsGivenUpAtTheEndAndEveryPressTold) {
  {
    std::unique_lock<std::mutex> hold(test_writer.lock);
    test_writer.stuck = true;
  }
  for (std::uint64_t frame : {1, 2, 3}) press(frame);
  {
    std::unique_lock<std::mutex> hold(test_writer.lock);
    test_writer.changed.wait(hold, [] { return test_writer.inside; });
  }
  finish_screenshots(std::chrono::milliseconds(50));
  const std::string given_up = ": the program ended before it was written";
  EXPECT_EQ(lines_told(),
            (std::vector<std::string>{"bumptest: cannot save the screenshot of frame 1" + given_up,
                                      "bumptest: cannot save the screenshot of frame 2" + given_up,
                                      "bumptest: cannot save the screenshot of frame 3" + given_up}));
  EXPECT_EQ(test_writer.abandoned, 1) << "the press in hand undone";
  {
    std::lock_guard<std::mutex> hold(test_writer.lock);
    test_writer.stuck = false;
  }
  test_writer.changed.notify_all();
  press(4);
  finish_screenshots();
  EXPECT_EQ(lines_told(), std::vector<std::string>{"bumptest: saved /pictures/shot-4.png"})
      << "the given-up writer tells nothing more";
  std::string news;
  EXPECT_TRUE(take_screenshot_news(news));
  EXPECT_EQ(news, "saved shot-4.png");
}

// The title at each frame: the news for three seconds, then the program's name; a window that
// shows no title of ours is never changed, and its news is not kept for later.
TEST(ScreenshotQueue, TheTitleTellsThePressForThreeSecondsWhereTheWindowShowsOne) {
  using std::chrono::milliseconds;
  const struct Step {
    const char* what;
    bool pressed;  // a press saved just before this frame
    bool shows_title;
    int at_ms;
    const char* title;  // the new title, nullptr: unchanged
  } steps[] = {
      {"nothing yet", false, true, 0, nullptr},
      {"saved", true, true, 10, "bumptest: saved shot-7.png"},
      {"still told", false, true, 3000, nullptr},
      {"three seconds on", false, true, 3010, "bumptest"},
      {"back, and staying", false, true, 9000, nullptr},
      {"full screen: nothing", true, false, 9010, nullptr},
      {"out of full screen: the news was not kept", false, true, 9020, nullptr},
      {"saved again", true, true, 9030, "bumptest: saved shot-7.png"},
      {"full screen while told: the name back at its time", false, false, 12030, "bumptest"},
  };
  lines_told();
  ScreenshotTitle state{"bumptest"};
  const auto start = std::chrono::steady_clock::now();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.pressed) {
      press(7);
      finish_screenshots();
    }
    std::string title;
    const bool changed = next_screenshot_title(state, step.shows_title, start + milliseconds(step.at_ms), title);
    EXPECT_EQ(changed, step.title != nullptr);
    if (changed && step.title != nullptr) {
      EXPECT_EQ(title, step.title);
    }
  }
  lines_told();
}

}  // namespace
