// Animated WebP, lossless: every frame decodes to exactly the colours given. Frame times are in
// whole milliseconds, each frame starting at its true time rounded to the nearest millisecond,
// so the animation keeps the effect's pace over any length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "tools/bumpshot/encoder_settings.h"
#include "tools/bumpshot/animation_timing.h"

// The most frames an animation holds: the last one's end must fit an int of milliseconds.
constexpr std::uint64_t kLongestWebpFrames = 150'000'000;
constexpr std::uint64_t kWebpTicksPerSecond = 1000;

// Calls next_frame once per output frame of `timing` (in milliseconds) for `width` x `height`
// pixels of red, green, blue, 255, encodes them and writes the finished file to `stream` (the
// animation encoder assembles the file only at the end). False when the encoder or the stream fails.
bool write_webp(std::FILE* stream, int width, int height, const AnimationTiming& timing, WebpEffort effort,
                const std::function<const std::uint8_t*()>& next_frame);
