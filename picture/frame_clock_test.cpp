#include "picture/frame_clock.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::nanoseconds;

const HostClock::time_point kStart = HostClock::time_point(std::chrono::seconds(1000));

// Deadlines of frames 1 to 5 after the anchor: 800 x 449 dot clocks at 25.175 MHz each, floored.
const long kGrid[] = {0, 14'268'123, 28'536'246, 42'804'369, 57'072'492, 71'340'615};

nanoseconds since_start(HostClock::time_point t) {
  return std::chrono::duration_cast<nanoseconds>(t - kStart);
}

TEST(FrameClock, DeadlinesStayOnTheRefreshGridWhateverTheFramesCost) {
  FrameClock frame_clock;
  start_frame_clock(frame_clock, kStart);
  // Each frame finishes early, on time, or late by up to one period; the grid never moves.
  const long lateness[] = {-14'000'000, 0, 3'000'000, 14'268'123, 1'000'000};
  for (int frame = 1; frame <= 5; ++frame) {
    const auto now = kStart + nanoseconds(kGrid[frame] + lateness[frame - 1]);
    EXPECT_EQ(since_start(next_frame_deadline(frame_clock, now)).count(), kGrid[frame]) << "frame " << frame;
  }
}

TEST(FrameClock, MillionsOfFramesDoNotDrift) {
  FrameClock frame_clock;
  start_frame_clock(frame_clock, kStart);
  HostClock::time_point deadline = kStart;
  for (int frame = 1; frame <= 1007 * 1000; ++frame) deadline = next_frame_deadline(frame_clock, deadline);
  EXPECT_EQ(since_start(deadline), std::chrono::seconds(14'368));  // 1007 periods are 14.368 s
}

TEST(FrameClock, MoreThanOnePeriodBehindReanchorsInsteadOfRacing) {
  FrameClock frame_clock;
  start_frame_clock(frame_clock, kStart);
  const auto stalled = kStart + nanoseconds(500'000'000);  // half a second lost before frame 1
  EXPECT_EQ(next_frame_deadline(frame_clock, stalled), stalled);
  EXPECT_EQ(since_start(next_frame_deadline(frame_clock, stalled)).count(), 500'000'000 + kGrid[1]);
  const auto late = stalled + nanoseconds(kGrid[2] + kGrid[1] + 1);
  EXPECT_EQ(next_frame_deadline(frame_clock, late), late);
}

}  // namespace
