/*
 * Turns a running frame count into absolute deadlines and reads the speed that stretches them.
 * Each deadline is computed afresh from the anchor, so rounding to nanoseconds never adds up from
 * frame to frame.
 */
#include "picture/frame_clock.h"

namespace {

// Whole groups of 1007 periods first, so the product stays in range for centuries of frames;
// stretched by 1000/speed the same way.
HostClock::duration periods(std::int64_t frames, int speed) {
  const std::int64_t groups = frames / kFramePeriodDenominator;
  const std::int64_t rest = frames % kFramePeriodDenominator;
  const std::int64_t ns = groups * kFramePeriodNumerator + rest * kFramePeriodNumerator / kFramePeriodDenominator;
  // Needs a speed of at least 1. At 500, 14,268,123 ns gives 28,536 * 1000 + 123 * 1000 / 500 =
  // 28,536,246.
  const std::int64_t stretched = ns / speed * kFullSpeed + ns % speed * kFullSpeed / speed;
  return std::chrono::duration_cast<HostClock::duration>(std::chrono::nanoseconds(stretched));
}

}  // namespace

void start_frame_clock(FrameClock& frame_clock, HostClock::time_point now) {
  frame_clock.anchor = now;
  frame_clock.frames = 0;
}

HostClock::time_point next_frame_deadline(FrameClock& frame_clock, HostClock::time_point now) {
  ++frame_clock.frames;
  const HostClock::time_point deadline = frame_clock.anchor + periods(frame_clock.frames, frame_clock.speed);
  // Exactly one period late still keeps the grid.
  if (now - deadline > periods(1, frame_clock.speed)) {
    start_frame_clock(frame_clock, now);
    return now;
  }
  return deadline;
}

bool parse_speed(const char* text, int& thousandths) {
  int whole = 0, fraction = 0, digits = 0, places = 0;
  const char* c = text;
  // The whole part sticks at 2 once it passes 1, so a long run of digits is refused without
  // overflowing.
  for (; *c >= '0' && *c <= '9'; ++c, ++digits) whole = whole * 10 + (*c - '0') > 1 ? 2 : whole * 10 + (*c - '0');
  if (*c == '.') {
    for (++c; *c >= '0' && *c <= '9'; ++c, ++digits, ++places)
      if (places < 3) fraction = fraction * 10 + (*c - '0');
  }
  // Pads to thousandths: ".75" reads as 75 and becomes 750.
  for (; places < 3; ++places) fraction *= 10;
  const int value = whole * kFullSpeed + fraction;
  if (*c != '\0' || digits == 0 || value < 1 || value > kFullSpeed) return false;
  thousandths = value;
  return true;
}
