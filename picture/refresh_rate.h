// The refresh rate of the VGA 320x200 mode the effects were timed on, written once: the frame
// pace holds the hosts' frame loops to its exact period, and bumpshot's animations and videos
// state it as files can, in thousandths of a hertz.
#pragma once

#include <cstdint>
#include <numeric>

// One refresh: 800 x 449 dot clocks at 25.175 MHz (70.086 Hz).
constexpr std::int64_t kDotClocksPerRefresh = 800 * 449;
constexpr std::int64_t kDotClockHz = 25'175'000;

// The period as an exact fraction of a nanosecond, in lowest terms so that products of it stay
// in range: 14,368,000,000 ns in 1007 periods.
constexpr std::int64_t kRefreshFractionGcd = std::gcd(kDotClocksPerRefresh * 1'000'000'000, kDotClockHz);
constexpr std::int64_t kFramePeriodNumerator = kDotClocksPerRefresh * 1'000'000'000 / kRefreshFractionGcd;
constexpr std::int64_t kFramePeriodDenominator = kDotClockHz / kRefreshFractionGcd;
static_assert(kFramePeriodNumerator == 14'368'000'000 && kFramePeriodDenominator == 1007);

// The rate rounded to thousandths of a hertz: 70086, the 70.086 frames a second files state.
constexpr std::int64_t kRefreshMillihertz = (kDotClockHz * 1000 * 2 + kDotClocksPerRefresh) /
                                            (2 * kDotClocksPerRefresh);
static_assert(kRefreshMillihertz == 70086);
