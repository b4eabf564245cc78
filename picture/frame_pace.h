// The desktop host's frame clock: it holds the frame loop to the refresh rate of the VGA
// 320x200 mode, which the effects were timed on. sdl_host.cpp starts it when the window opens
// and asks it for the next deadline at every Esc test, then sleeps until that deadline.
#pragma once

#include <chrono>
#include <cstdint>

using HostClock = std::chrono::steady_clock;

// One refresh of the mode: 800 x 449 dot clocks at 25.175 MHz, 70.086 Hz, kept as an exact
// fraction of a nanosecond so that deadlines never drift.
constexpr std::int64_t kFramePeriodNumerator = 14'368'000'000;  // nanoseconds in 1007 periods
constexpr std::int64_t kFramePeriodDenominator = 1007;

struct FramePace {
  HostClock::time_point anchor;  // deadline of frame 0
  std::int64_t frames;           // frames since the anchor
};

void start_pace(FramePace& pace, HostClock::time_point now);

// Advances to the next frame and returns its deadline: the anchor plus a whole number of periods.
// A loop that has fallen more than one period behind is re-anchored at `now` (and gets `now`
// back), so it goes on at the steady rate instead of racing through the frames it missed.
HostClock::time_point next_frame_deadline(FramePace& pace, HostClock::time_point now);
