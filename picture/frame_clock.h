// The frame clock of the desktop and Windows hosts: it holds the frame loop to the refresh rate
// of the VGA 320x200 mode (picture/refresh_rate.h), whole periods from an anchor so deadlines never
// drift. A host starts it when its window opens and asks it for the next deadline at every
// presented frame, then sleeps until that deadline.
#pragma once

#include <chrono>
#include <cstdint>

#include "picture/refresh_rate.h"

using HostClock = std::chrono::steady_clock;

struct FrameClock {
  HostClock::time_point anchor;  // deadline of frame 0
  std::int64_t frames;           // frames since the anchor
};

void start_frame_clock(FrameClock& frame_clock, HostClock::time_point now);

// Advances to the next frame and returns its deadline: the anchor plus a whole number of periods.
// A loop that has fallen more than one period behind is re-anchored at `now` (and gets `now`
// back), so it goes on at the steady rate instead of racing through the frames it missed.
HostClock::time_point next_frame_deadline(FrameClock& frame_clock, HostClock::time_point now);
