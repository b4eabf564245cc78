#include "tools/bumpshot/capture.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/display_port.h"
#include "host/memory/memory_host.h"
#include "picture/palette_dac.h"
#include "picture/png_file.h"
#include "picture/sized_picture.h"
#include "system/terminal.h"
#include "tools/bumpshot/gif_file.h"
#include "tools/bumpshot/library_output.h"
#include "tools/bumpshot/nearest_index.h"
#include "tools/bumpshot/progress.h"
#include "tools/capture/capture_core.h"

namespace {

void seek(const EffectProgram& program, std::int64_t first) {
  ProgressLine progress("seeking", "frames", static_cast<std::uint64_t>(first));
  skip_frames(program, static_cast<std::uint64_t>(first), [&](std::uint64_t done) { progress.update(done); });
}

// The clock each animated format counts its frame times in, and the shortest frame it can show.
AnimationTiming timing_of(const CaptureRequest& request) {
  const PlaybackRates rates = playback_rates(request);
  const std::uint64_t frames = frame_count(request);
  if (request.format == Format::kGif)
    return animation_timing(rates, frames, kGifTicksPerSecond, kShortestGifDelay);
  if (request.format == Format::kWebp) return animation_timing(rates, frames, kWebpTicksPerSecond, 1);
  return animation_timing(rates, frames, video_ticks_per_second(rates), 1);
}

// The frame 4:3 in whole rows: output row y shows frame row floor(y * 5 / 6), so every fifth
// row (0, 5, 10, ...) is shown twice.
void tall_frame(const FrameBuffer& frame, std::uint8_t* tall) {
  for (int y = 0; y < kTallFrameSize.height; ++y)
    std::memcpy(tall + y * kScreenWidth, frame + y * kScreenHeight / kTallFrameSize.height * kScreenWidth,
                kScreenWidth);
}

}  // namespace

// A video is written by FFmpeg's libraries to a path of the output, since MP4 goes back to put
// its index first.
bool capture(const CaptureRequest& request, const OutputFile& output, const EncoderPlugin* encoders,
             std::string& reason) {
  const EffectProgram& program = *request.program;
  std::FILE* stream = output.stream;
  seek(program, request.first);
  const Palette8 palette = widen_palette(memory_host::palette());  // as the window shows them
  const AnimationTiming timing = timing_of(request);
  const bool watched = standard_error_is_terminal();
  const LibraryOutputKept libraries(is_video(request.format));
  ProgressLine progress("writing", "frames", timing.output_frames, libraries.own_stream(), watched);
  std::uint64_t shown = 0, drawn = 0;  // output frames given, program frames drawn or stepped over
  // The frame the next output frame shows: the ones it passes over only move the light, and one
  // shown twice (a rate above the effect's) is drawn once.
  const auto draw_next = [&]() -> const FrameBuffer& {
    progress.update(shown);
    const std::uint64_t wanted = timing.shown_frame(shown++);
    if (wanted >= drawn) {
      skip_frames(program, wanted - drawn);
      program.frame(frame_buffer());
      drawn = wanted + 1;
    }
    return memory_host::screen();
  };
  if (request.format == Format::kPgm) return write_pgm(stream, draw_next());
  const Picture picture = picture_of(request.format, request.size);
  const PictureSize size = picture_size(request.format, request.size);
  ScaledPicture scaled;
  if (picture == Picture::kScaled) {
    prepare_scaled_picture(scaled, size.width, size.height, palette);
  } else if (request.format == Format::kWebp) {
    prepare_scaled_picture(scaled, kScreenWidth, kScreenHeight, palette);  // only for its colours
  }
  const auto next_scaled = [&] { return scale_frame(scaled, draw_next()); };
  std::vector<std::uint8_t> tall(picture == Picture::kTallFrame ? kTallFrameSize.width * kTallFrameSize.height
                                                                : 0);
  // The next frame's indices at the output's size (the frame or the tall frame).
  const auto next_indices = [&]() -> const std::uint8_t* {
    const FrameBuffer& frame = draw_next();
    if (picture == Picture::kFrame) return frame;
    tall_frame(frame, tall.data());
    return tall.data();
  };
  const std::size_t pixel_count = static_cast<std::size_t>(size.width) * size.height;
  if (request.format == Format::kPng) {
    if (picture == Picture::kFrame) return write_indexed_png(stream, draw_next(), palette);
    return write_rgb_png(stream, next_scaled(), size.width, size.height);
  }
  if (request.format == Format::kGif) {
    if (picture != Picture::kScaled)
      return write_gif(stream, palette, size.width, size.height, timing, next_indices);
    NearestIndex nearest;
    prepare_nearest_index(nearest, palette, pixel_count);
    return write_gif(stream, palette, size.width, size.height, timing,
                     [&] { return nearest_indices(nearest, next_scaled(), pixel_count); });
  }
  if (request.format == Format::kWebp) {
    const WebpEffort effort = webp_effort(request.quality);
    std::vector<std::uint8_t> rgba(picture == Picture::kScaled ? 0 : 4 * pixel_count);
    const auto next_rgba = [&]() -> const std::uint8_t* {
      if (picture == Picture::kScaled) return next_scaled();
      const std::uint8_t* indices = next_indices();
      for (std::size_t i = 0; i < pixel_count; ++i) std::memcpy(&rgba[4 * i], &scaled.colours[indices[i]], 4);
      return rgba.data();
    };
    const bool written = encoders->write_webp(stream, size.width, size.height, timing, effort, next_rgba);
    if (!written && errno == 0) reason = "the WebP encoder failed (out of memory?)";
    return written;
  }
  const VideoCodec codec = request.format == Format::kMp4 ? VideoCodec::kH264 : VideoCodec::kVp9;
  const bool written = encoders->write_video(reopenable_path(output), codec, size.width, size.height, timing,
                                             request.quality, next_scaled, reason);
  if (!written && libraries.said("malloc of size")) reason = kOutOfMemoryReason;  // x264's own words
  return written;
}
