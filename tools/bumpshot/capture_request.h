// What one run of bumpshot is asked to capture, as the command line gives it: the program, the
// frames, the format its output's extension picks and the picture's size.
#pragma once

#include <cstdint>
#include <string>

#include "core/effect.h"
#include "core/screen_map.h"
#include "tools/bumpshot/encoder_settings.h"
#include "tools/bumpshot/animation_timing.h"

// --size WxH; 0x0 when not given, meaning the raw frame.
struct PictureSize {
  int width = 0, height = 0;
  bool given() const { return width > 0; }
};

constexpr int kLargestPictureSide = 16384;

enum class Format { kPgm, kPng, kGif, kWebp, kMp4, kWebm };


struct CaptureRequest {
  const EffectProgram* program;
  std::int64_t first, last;  // frames, both included
  Format format;
  std::string output;
  PictureSize size;                  // --size; not given: see picture_of (videos: kDefaultVideoSize)
  std::uint64_t fps_millihertz = 0;  // --fps; 0: not given
  bool every_frame = false;          // --every-frame
  Quality quality = Quality::kShare;
  bool quality_given = false;
};

constexpr PictureSize kDefaultVideoSize{1280, 960};

// What the output's pixels are: the frame itself; the frame made 4:3 by showing every fifth row
// twice (GIF and WebP by default, to share: viewers show pixels square, and its colours stay
// exact); or the crisp picture at --size (always for videos).
enum class Picture { kFrame, kTallFrame, kScaled };
constexpr PictureSize kFrameSize{kScreenWidth, kScreenHeight};
constexpr PictureSize kTallFrameSize{kScreenWidth, kScreenHeight * 6 / 5};

inline Picture picture_of(Format format, PictureSize size) {
  const bool shared = format == Format::kGif || format == Format::kWebp;
  if (!size.given()) return shared ? Picture::kTallFrame : Picture::kFrame;
  // --size 320x200 asks an animation for its raw frames.
  if (shared && size.width == kFrameSize.width && size.height == kFrameSize.height) return Picture::kFrame;
  return Picture::kScaled;
}

// The output picture's size in pixels.
inline PictureSize picture_size(Format format, PictureSize size) {
  switch (picture_of(format, size)) {
    case Picture::kFrame: return kFrameSize;
    case Picture::kTallFrame: return kTallFrameSize;
    case Picture::kScaled: return size;
  }
  return size;
}

inline bool is_video(Format format) { return format == Format::kMp4 || format == Format::kWebm; }

// The formats whose encoders live in the encoder plugin.
inline bool needs_encoder_plugin(Format format) { return format == Format::kWebp || is_video(format); }

inline std::uint64_t frame_count(const CaptureRequest& request) {
  return static_cast<std::uint64_t>(request.last) - static_cast<std::uint64_t>(request.first) + 1;
}

// The rates the request's animation is written at: --fps, else its format's true speed.
inline PlaybackRates playback_rates(const CaptureRequest& request) {
  if (request.format == Format::kGif) {
    if (request.every_frame) return kGifEveryFrame;
    if (request.fps_millihertz == 0) return kGifTrueSpeed;
  }
  if (request.fps_millihertz == 0) return kEveryFrameAtTrueSpeed;
  return {request.fps_millihertz, kRefreshMillihertz};
}
