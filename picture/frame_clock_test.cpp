/*
 * Drives the clock with made-up times instead of sleeping, so each deadline can be checked to the
 * nanosecond. The cases cover the steady grid, long runs, the re-anchoring threshold and stretched
 * periods, and the last test checks how speeds are read from text.
 */
#include "picture/frame_clock.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::nanoseconds;

const HostClock::time_point kStart = HostClock::time_point(std::chrono::seconds(1000));

// Deadlines of frames 1 to 5 after the anchor: 800 x 449 dot clocks at 25.175 MHz each, floored.
const long kGrid[] = {0, 14'268'123, 28'536'246, 42'804'369, 57'072'492, 71'340'615};

nanoseconds since_start(HostClock::time_point t) { return std::chrono::duration_cast<nanoseconds>(t - kStart); }

TEST(FrameClock, DeadlinesStayOnTheRefreshGridWhateverTheFramesCost) {
  FrameClock frame_clock;
  // The frame count has no initial value, so the clock must be started before the first deadline
  // is asked for.
  start_frame_clock(frame_clock, kStart);
  // Each frame finishes early, on time, or late by up to one period; the grid never moves.
  const long lateness[] = {-14'000'000, 0, 3'000'000, 14'268'123, 1'000'000};
  for (int frame = 1; frame <= 5; ++frame) {
    // Frame 4 comes exactly one period late, the most the clock accepts without re-anchoring.
    const auto now = kStart + nanoseconds(kGrid[frame] + lateness[frame - 1]);
    EXPECT_EQ(since_start(next_frame_deadline(frame_clock, now)).count(), kGrid[frame]) << "frame " << frame;
  }
}

TEST(FrameClock, MillionsOfFramesDoNotDrift) {
  FrameClock frame_clock;
  start_frame_clock(frame_clock, kStart);
  HostClock::time_point deadline = kStart;
  // Each deadline is passed back as the current time, so the loop is never behind and the anchor
  // stays at kStart.
  for (int frame = 1; frame <= 1007 * 1000; ++frame) deadline = next_frame_deadline(frame_clock, deadline);
  EXPECT_EQ(since_start(deadline), std::chrono::seconds(14'368));  // 1007 periods are 14.368 s
}

TEST(FrameClock, MoreThanOnePeriodBehindReanchorsInsteadOfRacing) {
  FrameClock frame_clock;
  start_frame_clock(frame_clock, kStart);
  const auto stalled = kStart + nanoseconds(500'000'000);  // half a second lost before frame 1
  EXPECT_EQ(next_frame_deadline(frame_clock, stalled), stalled);
  // The stalled time now counts as frame 0, so the next deadline is one period after it.
  EXPECT_EQ(since_start(next_frame_deadline(frame_clock, stalled)).count(), 500'000'000 + kGrid[1]);
  // One nanosecond more than a period past frame 2's deadline, the smallest delay that re-anchors.
  const auto late = stalled + nanoseconds(kGrid[2] + kGrid[1] + 1);
  EXPECT_EQ(next_frame_deadline(frame_clock, late), late);
}

TEST(FrameClock, ASlowerSpeedStretchesThePeriodsAndARestartKeepsIt) {
  const struct {
    int speed;
    // The period is floored to whole nanoseconds before it is stretched, so frame 1 at speed 1 is
    // exactly 1000 * 14,268,123. Frame 1,007,000 is 1000 whole groups with nothing to floor, so
    // its deadlines are exact multiples of 14,368 s.
    long frame_1, frame_1007000;  // deadlines, ns after the start
  } cases[] = {{1000, kGrid[1], 14'368'000'000'000},
               {500, 2 * kGrid[1], 28'736'000'000'000},
               {250, 4 * kGrid[1], 57'472'000'000'000},
               {1, 1000 * kGrid[1], 14'368'000'000'000'000}};
  for (const auto& c : cases) {
    FrameClock frame_clock;
    // Set before the start, which resets only the anchor and the count.
    frame_clock.speed = c.speed;
    start_frame_clock(frame_clock, kStart);
    HostClock::time_point deadline = next_frame_deadline(frame_clock, kStart);
    EXPECT_EQ(since_start(deadline).count(), c.frame_1) << c.speed;
    for (int frame = 2; frame <= 1007 * 1000; ++frame) deadline = next_frame_deadline(frame_clock, deadline);
    EXPECT_EQ(since_start(deadline).count(), c.frame_1007000) << c.speed;
    start_frame_clock(frame_clock, kStart);
    EXPECT_EQ(frame_clock.speed, c.speed);
  }
}

TEST(FrameClock, SpeedsAreReadAsDecimalsAboveZeroAndAtMostOne) {
  const struct {
    const char* text;
    // "0.0019" keeps only its thousandths and gives 1, while "0.0004" comes to 0 and is refused.
    int thousandths;  // 0: refused
  } cases[] = {{"1", 1000},     {"0.5", 500},  {".75", 750},    {"0.250000", 250}, {"1.", 1000},
               {"1.000", 1000}, {"0.0019", 1}, {"0.5009", 500}, {"0", 0},          {"0.0004", 0},
               {"1.001", 0},    {"2", 0},      {"10", 0},       {"-0.5", 0},       {"", 0},
               {".", 0},        {"0,5", 0},    {"0.5x", 0},     {" 0.5", 0},       {"99999999999999999999", 0}};
  for (const auto& c : cases) {
    // No accepted speed is -1, so finding it afterwards shows that a refusal left the output
    // alone.
    int thousandths = -1;
    EXPECT_EQ(parse_speed(c.text, thousandths), c.thousandths != 0) << c.text;
    EXPECT_EQ(thousandths, c.thousandths != 0 ? c.thousandths : -1) << c.text;
  }
}

}  // namespace
