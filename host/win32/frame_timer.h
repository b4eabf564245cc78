// The Windows host's frame clock: the 70.086 Hz pace (frame_clock.h) kept on a high-resolution
// waitable timer, or on older systems a plain one with the scheduler's tick at a millisecond.
// win32_host.cpp starts it with the graphics mode, sleeps on it at every presented frame and
// stops it with the text mode.
#pragma once

#include "picture/frame_clock.h"

void start_frame_timer();
void sleep_until(HostClock::time_point deadline);
void stop_frame_timer();
