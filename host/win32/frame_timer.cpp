#include "host/win32/frame_timer.h"

#include <windows.h>
// After windows.h, which it builds on: timeBeginPeriod for the timer of older systems.
#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002  // Windows 10 1803 and later
#endif

namespace {
HANDLE frame_timer = nullptr;
bool coarse_timer_period = false;  // timeBeginPeriod(1) taken, for systems before the high-resolution timer
}  // namespace

void start_frame_timer() {
  frame_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (frame_timer != nullptr) return;
  frame_timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  coarse_timer_period = timeBeginPeriod(1) == TIMERR_NOERROR;
}

void sleep_until(HostClock::time_point deadline) {
  const auto wait = deadline - HostClock::now();
  const long long hundreds_of_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() / 100;
  if (hundreds_of_ns <= 0) return;
  LARGE_INTEGER due;
  due.QuadPart = -hundreds_of_ns;  // negative: relative to now
  if (frame_timer != nullptr && SetWaitableTimer(frame_timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(frame_timer, INFINITE);
  } else {
    Sleep(static_cast<DWORD>(hundreds_of_ns / 10000));
  }
}

void stop_frame_timer() {
  if (coarse_timer_period) timeEndPeriod(1);
  coarse_timer_period = false;
  if (frame_timer != nullptr) CloseHandle(frame_timer);
  frame_timer = nullptr;
}
