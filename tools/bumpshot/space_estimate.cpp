#include "tools/bumpshot/space_estimate.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/screen_map.h"
#include "picture/refresh_rate.h"
#include "tools/bumpshot/gif_file.h"
#include "tools/bumpshot/messages.h"

namespace {

// About how many bytes a video of `seconds` takes, from its encoder's rate at its quality.
double video_bytes(const CaptureRequest& request, double seconds) {
  const VideoSettings settings = video_settings(request.quality);
  const double rate = request.format == Format::kMp4 ? settings.x264_bytes_per_second : settings.vp9_bytes_per_second;
  // Bits grow more slowly than the pixels (a smaller picture has more detail per pixel) and
  // about as the frames a second do; a small picture's frames still take about 100 bytes each.
  const double pixels = std::pow(static_cast<double>(request.size.width) * request.size.height / (1280.0 * 960.0), 0.65);
  const double output_rate = static_cast<double>(playback_rates(request).output_millihertz) / 1000;
  const double refresh_rate = static_cast<double>(kRefreshMillihertz) / 1000;
  return (rate * pixels * output_rate / refresh_rate + 100 * output_rate) * seconds;
}

double animation_seconds(const CaptureRequest& request) {
  return static_cast<double>(frame_count(request)) * 1000 / playback_rates(request).program_millihertz;
}

// `bytes` as a count, the largest one where it is beyond.
std::uint64_t byte_count(double bytes) {
  constexpr double kLargest = 1.8e19;  // below 2^64
  return bytes >= kLargest ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(bytes);
}

}  // namespace

// The raw GIF: its images take about 17 KB each on average (each after the first stores only what
// changed, and the light moves over most of the screen every frame); 4 KiB is well below any, so
// a refusal is never wrong. A video: its estimate, and a quarter of it as the least, since every
// frame moves. WebP and scaled GIFs vary too much with their size to refuse early.
void output_size(const CaptureRequest& request, std::uint64_t& at_least, std::uint64_t& typical) {
  constexpr std::uint64_t kPgmBytes = 15 + kScreenPixels;
  at_least = typical = 0;
  if (request.format == Format::kPgm) {
    at_least = typical = kPgmBytes;
    return;
  }
  if (is_video(request.format)) {
    const double bytes = video_bytes(request, animation_seconds(request));
    typical = byte_count(bytes);
    at_least = byte_count(bytes / 4);
    return;
  }
  if (request.format != Format::kGif || request.size.given()) return;
  const std::uint64_t frames =
      animation_timing(playback_rates(request), frame_count(request), kGifTicksPerSecond, kShortestGifDelay).output_frames;
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 28000;
  at_least = frames > limit ? std::numeric_limits<std::uint64_t>::max() : frames * 4096;
  typical = frames > limit ? std::numeric_limits<std::uint64_t>::max() : frames * 17000;
}

std::string size_text(std::uint64_t bytes) {
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  long double value = static_cast<long double>(bytes);
  int unit = 0;
  while (value >= 1000 && unit < 6) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0Lf %s" : "%.1Lf %s", value, units[unit]);
  return text;
}

std::string size_estimate_line(const CaptureRequest& request) {
  const double seconds = animation_seconds(request);
  if (seconds < kLongAnimationSeconds) return "";
  std::uint64_t at_least = 0, typical = 0;
  output_size(request, at_least, typical);
  if (typical == 0) return "";
  char length[32];
  std::snprintf(length, sizeof length, seconds < 600 ? "%.0f s" : "%.0f min", seconds < 600 ? seconds : seconds / 60);
  return "up to about " + size_text(typical) + " for " + length + (is_video(request.format) ? " of video" : "");
}

bool check_free_space(const CaptureRequest& request, const OutputFile& output, std::string& error) {
  std::uint64_t at_least = 0, typical = 0, available = 0;
  output_size(request, at_least, typical);
  if (!free_space(output, available) || at_least <= available) return true;
  error = "cannot write " + quoted(request.output) + ": it needs about " + size_text(typical) +
          " and its file system has " + size_text(available) + " free";
  return false;
}
