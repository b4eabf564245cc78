#include "picture/frame_clock.h"

namespace {

// Whole groups of 1007 periods first, so the product stays in range for centuries of frames.
HostClock::duration periods(std::int64_t frames) {
  const std::int64_t groups = frames / kFramePeriodDenominator;
  const std::int64_t rest = frames % kFramePeriodDenominator;
  return std::chrono::duration_cast<HostClock::duration>(std::chrono::nanoseconds(
      groups * kFramePeriodNumerator + rest * kFramePeriodNumerator / kFramePeriodDenominator));
}

}  // namespace

void start_frame_clock(FrameClock& frame_clock, HostClock::time_point now) { frame_clock = FrameClock{now, 0}; }

HostClock::time_point next_frame_deadline(FrameClock& frame_clock, HostClock::time_point now) {
  ++frame_clock.frames;
  const HostClock::time_point deadline = frame_clock.anchor + periods(frame_clock.frames);
  if (now - deadline > periods(1)) {
    start_frame_clock(frame_clock, now);
    return now;
  }
  return deadline;
}
