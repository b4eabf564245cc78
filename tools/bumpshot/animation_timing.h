// When each frame of an animation is shown and which of the effect's frames it shows. Output
// frame k starts at k / (output rate) seconds and shows frame floor(k x program rate / output
// rate) of the range; the file lasts the range's true length. The capture makes one timing per
// file; the GIF, WebP and video writers read their frame times from it in their own clock.
#pragma once

#include <cstdint>

#include "picture/refresh_rate.h"

// Frame counts up to 2^63 times rates up to 10^6 overflow 64 bits.
__extension__ typedef unsigned __int128 WideCount;

// How fast a file plays: its own frames a second, and the effect's frames a second within it.
struct PlaybackRates {
  std::uint64_t output_millihertz = kRefreshMillihertz;   // output frames a second, x 1000
  std::uint64_t program_millihertz = kRefreshMillihertz;  // the effect's frames a second as the file plays them
};

// Every frame at its true time: WebP and videos unless --fps says otherwise.
constexpr PlaybackRates kEveryFrameAtTrueSpeed{};
// Every other frame: a GIF's delays are whole hundredths, and 2 the shortest browsers honour.
constexpr PlaybackRates kGifTrueSpeed{kRefreshMillihertz / 2, kRefreshMillihertz};
// One GIF image per frame at 2/100 s, 50 a second: 71% of the effect's speed, for study.
constexpr PlaybackRates kGifEveryFrame{50'000, 50'000};

constexpr std::uint64_t kFastestGifMillihertz = 50'000;

struct AnimationTiming {
  PlaybackRates rates;
  std::uint64_t program_frames = 1;    // the range's length
  std::uint64_t ticks_per_second = 1;  // the file's clock: 100 for GIF, 1000 for WebP
  std::uint64_t output_frames = 1;

  // The range's frame (0 its first) that output frame k shows.
  std::uint64_t shown_frame(std::uint64_t k) const {
    return static_cast<std::uint64_t>(static_cast<WideCount>(k) * rates.program_millihertz /
                                      rates.output_millihertz);
  }
  // When output frame k starts, in ticks, rounded to the nearest.
  std::uint64_t start_tick(std::uint64_t k) const { return rounded(k, rates.output_millihertz); }
  // When the range ends: the last frame's end.
  std::uint64_t end_tick() const { return rounded(program_frames, rates.program_millihertz); }
  // Output frame k's length in ticks; the last lasts until the range's end.
  std::uint64_t duration(std::uint64_t k) const {
    return (k + 1 == output_frames ? end_tick() : start_tick(k + 1)) - start_tick(k);
  }

 private:
  std::uint64_t rounded(std::uint64_t frames, std::uint64_t millihertz) const {
    const WideCount scaled = static_cast<WideCount>(frames) * ticks_per_second * 1000;
    return static_cast<std::uint64_t>((2 * scaled + millihertz) / (2 * millihertz));
  }
};

// The timing of `program_frames` frames at `rates` in a clock of `ticks_per_second`: every output
// frame due before the range's end that lasts at least `shortest` ticks, the last one lasting
// until the end (and at least one frame, lasting at least `shortest`).
inline AnimationTiming animation_timing(PlaybackRates rates, std::uint64_t program_frames,
                                        std::uint64_t ticks_per_second, std::uint64_t shortest) {
  AnimationTiming timing{rates, program_frames, ticks_per_second, 1};
  // Frames k with k / output rate < frames / program rate.
  const WideCount product = static_cast<WideCount>(program_frames) * rates.output_millihertz;
  std::uint64_t frames = static_cast<std::uint64_t>((product + rates.program_millihertz - 1) /
                                                    rates.program_millihertz);
  while (frames > 1 && timing.start_tick(frames - 1) + shortest > timing.end_tick()) --frames;
  timing.output_frames = frames < 1 ? 1 : frames;
  return timing;
}
