#include "picture/frame_pace.h"

namespace {

// Whole groups of 1007 periods first, so the product stays in range for centuries of frames.
HostClock::duration periods(std::int64_t frames) {
  const std::int64_t groups = frames / kFramePeriodDenominator;
  const std::int64_t rest = frames % kFramePeriodDenominator;
  return std::chrono::duration_cast<HostClock::duration>(std::chrono::nanoseconds(
      groups * kFramePeriodNumerator + rest * kFramePeriodNumerator / kFramePeriodDenominator));
}

}  // namespace

void start_pace(FramePace& pace, HostClock::time_point now) { pace = FramePace{now, 0}; }

HostClock::time_point next_frame_deadline(FramePace& pace, HostClock::time_point now) {
  ++pace.frames;
  const HostClock::time_point deadline = pace.anchor + periods(pace.frames);
  if (now - deadline > periods(1)) {
    start_pace(pace, now);
    return now;
  }
  return deadline;
}
