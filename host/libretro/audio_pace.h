// The silence the core hands the frontend with every frame: a frontend that paces itself by its
// audio (as most do by default) then holds the effect to the mode's 70.086 Hz. Each frame gets
// the audio frames that bring the total to what the exact rate gives after that many frames,
// so nothing drifts however long the effect runs.
#pragma once

#include <cstdint>
#include <numeric>

#include "picture/refresh_rate.h"

// Audio frames a second the core states in its timing.
constexpr std::int64_t kAudioRate = 48'000;

// Audio frames per video frame as a fraction in lowest terms: 48000 x 359200 / 25175000.
constexpr std::int64_t kAudioFractionGcd = std::gcd(kAudioRate * kDotClocksPerRefresh, kDotClockHz);
constexpr std::int64_t kAudioFramesNumerator = kAudioRate * kDotClocksPerRefresh / kAudioFractionGcd;
constexpr std::int64_t kAudioFramesDenominator = kDotClockHz / kAudioFractionGcd;
static_assert(kAudioFramesNumerator == 689'664 && kAudioFramesDenominator == 1007);

// The most audio frames one video frame gets (684 or 685).
constexpr int kMostAudioFramesPerFrame = static_cast<int>((kAudioFramesNumerator + kAudioFramesDenominator - 1) /
                                                          kAudioFramesDenominator);

struct AudioPace {
  std::int64_t remainder = 0;  // of the audio frames handed out so far, in 1/1007ths of one
};

// The audio frames of the next video frame.
inline int next_audio_frames(AudioPace& pace) {
  pace.remainder += kAudioFramesNumerator;
  const std::int64_t whole = pace.remainder / kAudioFramesDenominator;
  pace.remainder -= whole * kAudioFramesDenominator;
  return static_cast<int>(whole);
}
