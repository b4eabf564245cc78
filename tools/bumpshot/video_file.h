// Video through FFmpeg's libraries: H.264 in MP4 or VP9 in WebM, at exactly the output's frame
// rate (70.086 frames a second unless --fps says otherwise: a time base of 1000/70086 s, one tick
// a frame), 4:2:0 with BT.709 primaries, transfer and matrix in limited range, all stated in the
// stream so players show the window's colours. The constant quality and speed come from
// encoder_settings.h; VP9 runs with no bitrate cap and row multithreading.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/bumpshot/encoder_settings.h"
#include "tools/bumpshot/animation_timing.h"

enum class VideoCodec { kH264, kVp9 };

// The reason write_video, and the loader of the plugin it lives in, give when memory is what failed.
constexpr char kOutOfMemoryReason[] = "out of memory";

// A video's timing counts in thousandths of a frame: its clock has the frame rate in millihertz.
inline std::uint64_t video_ticks_per_second(const PlaybackRates& rates) { return rates.output_millihertz; }

// The BT.709 limited-range picture of `width` x `height` (both even) pixels of red, green, blue
// and one unused byte: full-size luma, each chroma sample from a 2x2 block's mean colour.
void rgba_to_yuv420(const std::uint8_t* rgba, int width, int height, std::uint8_t* luma, int luma_pitch,
                    std::uint8_t* blue_difference, std::uint8_t* red_difference, int chroma_pitch);

// Calls next_frame once per output frame of `timing` (in video_ticks_per_second) for `width` x
// `height` pixels (both even) of red, green, blue and one unused byte, encodes them and writes
// the file at `path` (MP4 for H.264, WebM for VP9) as they come; the last frame lasts until the
// range's end. On failure returns false and sets `error` to a one-line reason.
bool write_video(const std::string& path, VideoCodec codec, int width, int height, const AnimationTiming& timing,
                 Quality quality, const std::function<const std::uint8_t*()>& next_frame, std::string& error);
