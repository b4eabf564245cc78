#include "tools/bumpshot/capture.h"

#include <cerrno>
#include <cstring>

#include "core/display_port.h"
#include "host/memory/memory_host.h"
#include "picture/palette_dac.h"
#include "tools/bumpshot/gif_file.h"
#include "tools/bumpshot/progress.h"
#include "tools/bumpshot/scaled_picture.h"
#include "tools/capture/capture_core.h"

namespace {

void seek(const EffectProgram& program, std::int64_t first) {
  ProgressLine progress("seeking", "frames", static_cast<std::uint64_t>(first));
  skip_frames(program, static_cast<std::uint64_t>(first), [&](std::uint64_t done) { progress.update(done); });
}

}  // namespace

// A video is written by FFmpeg's libraries to a path of the output, since MP4 goes back to put
// its index first.
bool capture(const CaptureRequest& request, const OutputFile& output, const EncoderPlugin* encoders,
             std::string& reason) {
  const EffectProgram& program = *request.program;
  std::FILE* stream = output.stream;
  seek(program, request.first);
  const ImagePalette palette = widen_palette(memory_host::palette());  // as the window shows them
  const std::uint64_t frames = frame_count(request);
  ProgressLine progress("writing", "frames", frames);
  std::uint64_t drawn = 0;
  const auto draw_next = [&]() -> const FrameBuffer& {
    progress.update(drawn++);
    program.frame(frame_buffer());
    return memory_host::screen();
  };
  if (request.format == Format::kPgm) return write_pgm(stream, draw_next());
  const PictureSize size = request.size;
  ScaledPicture scaled;
  if (size.given()) prepare_scaled_picture(scaled, size.width, size.height, palette);
  const auto next_scaled = [&] { return scale_frame(scaled, draw_next()); };
  if (request.format == Format::kPng) {
    if (!size.given()) return write_indexed_png(stream, draw_next(), palette);
    return write_rgb_png(stream, next_scaled(), size.width, size.height);
  }
  if (request.format == Format::kGif) {
    if (!size.given()) return write_gif(stream, palette, kScreenWidth, kScreenHeight, frames, [&] { return +draw_next(); });
    NearestIndex nearest;
    const std::size_t pixel_count = static_cast<std::size_t>(size.width) * size.height;
    prepare_nearest_index(nearest, palette, pixel_count);
    return write_gif(stream, palette, size.width, size.height, frames,
                     [&] { return nearest_indices(nearest, next_scaled(), pixel_count); });
  }
  if (request.format == Format::kWebp) {
    bool written;
    if (size.given()) {
      written = encoders->write_webp(stream, size.width, size.height, frames, next_scaled);
    } else {
      prepare_scaled_picture(scaled, kScreenWidth, kScreenHeight, palette);  // only for its colours
      written = encoders->write_webp(stream, kScreenWidth, kScreenHeight, frames, [&] {
        const FrameBuffer& frame = draw_next();
        for (int i = 0; i < kScreenPixels; ++i) std::memcpy(&scaled.rgba[4 * i], &scaled.colours[frame[i]], 4);
        return +scaled.rgba.data();
      });
    }
    if (!written && errno == 0) reason = "the WebP encoder failed (out of memory?)";
    return written;
  }
  const VideoCodec codec = request.format == Format::kMp4 ? VideoCodec::kH264 : VideoCodec::kVp9;
  return encoders->write_video(reopenable_path(output), codec, size.width, size.height, frames, next_scaled, reason);
}
