// Animated WebP, lossless: every frame decodes to exactly the colours given. Frame times are in
// whole milliseconds, each frame starting at its true time at 70.086 frames a second rounded to
// the nearest millisecond, so the animation keeps the effect's pace over any length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

// The most frames an animation holds: the last one's end must fit an int of milliseconds.
constexpr std::uint64_t kLongestWebpFrames = 150'000'000;

// The start of frame `frame` in milliseconds, rounded to the nearest.
std::int64_t webp_frame_time(std::uint64_t frame);

// Calls next_frame `frame_count` times for `width` x `height` pixels of red, green, blue, 255,
// encodes them and writes the finished file to `stream` (the animation encoder assembles the
// file only at the end). False when the encoder or the stream fails.
bool write_webp(std::FILE* stream, int width, int height, std::uint64_t frame_count,
                const std::function<const std::uint8_t*()>& next_frame);
