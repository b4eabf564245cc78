// The frame clock of the desktop and Windows hosts: it holds the frame loop to the refresh rate
// of the VGA 320x200 mode (picture/refresh_rate.h), whole periods from an anchor so deadlines never
// drift. A host starts it when its window opens and asks it for the next deadline at every
// presented frame, then sleeps until that deadline. At a speed below 1 the periods stretch: the
// same frames, shown longer each (the calmer way to watch a flashing program).
#pragma once

#include <chrono>
#include <cstdint>

#include "picture/refresh_rate.h"

using HostClock = std::chrono::steady_clock;

constexpr int kFullSpeed = 1000;  // speeds are in thousandths of the mode's rate

struct FrameClock {
  HostClock::time_point anchor;  // deadline of frame 0
  std::int64_t frames;           // frames since the anchor
  int speed = kFullSpeed;        // thousandths of the mode's rate, 1 to 1000; kept by a restart
};

// Anchors the clock at `now`, its speed kept.
void start_frame_clock(FrameClock& frame_clock, HostClock::time_point now);

// Reads a speed as the programs' --speed takes it: a decimal number above 0 and at most 1
// ("0.5", ".75", "1"), digits past the thousandths dropped. False, `thousandths` untouched, for
// anything else or what rounds to 0.
bool parse_speed(const char* text, int& thousandths);

// Advances to the next frame and returns its deadline: the anchor plus a whole number of periods.
// A loop that has fallen more than one period behind is re-anchored at `now` (and gets `now`
// back), so it goes on at the steady rate instead of racing through the frames it missed.
HostClock::time_point next_frame_deadline(FrameClock& frame_clock, HostClock::time_point now);
