// Video through FFmpeg's libraries: H.264 in MP4 or VP9 in WebM, at exactly 70.086 frames a
// second (a time base of 1000/70086 s, one tick a frame), 4:2:0 with BT.709 primaries, transfer
// and matrix in limited range, all stated in the stream so players show the window's colours.
// Settings that leave no visible loss on these pictures: x264 CRF 16 at preset "veryfast"; VP9
// at CRF 18 with no bitrate cap, "realtime" deadline, cpu-used 8 and row multithreading.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "picture/refresh_rate.h"

enum class VideoCodec { kH264, kVp9 };

constexpr int kVideoTicksPerSecond = kRefreshMillihertz;  // the time base is 1000 / 70086 s: one frame
constexpr int kVideoTicksPerFrame = 1000;

// The BT.709 limited-range picture of `width` x `height` (both even) pixels of red, green, blue
// and one unused byte: full-size luma, each chroma sample from a 2x2 block's mean colour.
void rgba_to_yuv420(const std::uint8_t* rgba, int width, int height, std::uint8_t* luma, int luma_pitch,
                    std::uint8_t* blue_difference, std::uint8_t* red_difference, int chroma_pitch);

// Calls next_frame `frame_count` times for `width` x `height` pixels (both even) of red, green,
// blue and one unused byte, encodes them and writes the file at `path` (MP4 for H.264, WebM for
// VP9) as they come. On failure returns false and sets `error` to a one-line reason.
bool write_video(const std::string& path, VideoCodec codec, int width, int height, std::uint64_t frame_count,
                 const std::function<const std::uint8_t*()>& next_frame, std::string& error);
