#include "tools/bumpshot/space_estimate.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/screen_map.h"
#include "picture/refresh_rate.h"
#include "tools/bumpshot/gif_file.h"
#include "tools/bumpshot/messages.h"

namespace {

// How large each format's output grows, fitted to the busiest of the three programs over sizes
// (64x48 to 2560x1920), rates and qualities and set 5% above the largest measured (docs/capture.md
// has the measurements and the spread): bytes a frame (GIF, WebP) or a second (video) at the
// reference size and rate, times e^(size_exponent L + size_curve L^2) where L is ln(pixels /
// reference pixels), times (rate / reference rate)^rate_exponent.
struct SizeModel {
  double bytes, size_exponent, size_curve, rate_exponent;
};

// Exact pictures (the frame, the tall frame) referred to 320x200, scaled ones to 1280x960.
constexpr SizeModel kExactGif{18'000, 1, 0, 0};
constexpr SizeModel kScaledGif{150'400, 0.679, -0.0146, 0};
constexpr SizeModel kExactWebp{11'000, 1, 0, 0};
constexpr SizeModel kScaledWebp{80'800, 0.054, -0.0868, 0};

// Videos at 1280x960 and 70.086 frames a second, by quality (best, share, small).
constexpr SizeModel kMp4[] = {{1'442'000, 0.717, 0.0005, 0.571},
                              {442'600, 0.799, 0.0214, 0.479},
                              {276'400, 0.818, 0.0289, 0.447}};
constexpr SizeModel kWebm[] = {{1'749'000, 0.653, -0.0014, 0.882},
                               {418'000, 0.660, 0.0052, 0.826},
                               {303'900, 0.727, 0.0157, 0.830}};

double modelled(const SizeModel& model, double pixels, double reference_pixels, double rate,
                double reference_rate) {
  const double size = std::log(pixels / reference_pixels);
  return model.bytes * std::exp(model.size_exponent * size + model.size_curve * size * size) *
         std::pow(rate / reference_rate, model.rate_exponent);
}

std::uint64_t saturated(long double bytes) {
  return bytes >= static_cast<long double>(std::numeric_limits<std::uint64_t>::max())
             ? std::numeric_limits<std::uint64_t>::max()
             : static_cast<std::uint64_t>(bytes);
}

}  // namespace

// An exact GIF: each of its images after the first stores only what changed, and the light
// moves over most of the screen every frame, so none takes less than 4 KiB for every 64,000
// pixels; a refusal is never wrong. A video: a quarter of its estimate as the least, since every
// frame moves. WebP and scaled GIFs vary too much with their size to refuse early.
void output_size(const CaptureRequest& request, std::uint64_t& at_least, std::uint64_t& typical) {
  constexpr std::uint64_t kPgmBytes = 15 + kScreenPixels;
  at_least = typical = 0;
  if (request.format == Format::kPgm) {
    at_least = typical = kPgmBytes;
    return;
  }
  if (request.format == Format::kPng) return;
  typical = estimated_size(request);
  if (is_video(request.format)) {
    at_least = typical / 4;
    return;
  }
  if (request.format != Format::kGif || picture_of(request.format, request.size) == Picture::kScaled) return;
  const PictureSize size = picture_size(request.format, request.size);
  const long double frames = animation_timing(playback_rates(request), frame_count(request), kGifTicksPerSecond,
                                              kShortestGifDelay)
                                 .output_frames;
  at_least = saturated(frames * 4096 * size.width * size.height / kScreenPixels);
}

std::uint64_t estimated_size(const CaptureRequest& request) {
  const PlaybackRates rates = playback_rates(request);
  const long double seconds = static_cast<long double>(frame_count(request)) * 1000 / rates.program_millihertz;
  const double output_rate = static_cast<double>(rates.output_millihertz) / 1000;
  const double refresh_rate = static_cast<double>(kRefreshMillihertz) / 1000;
  const PictureSize size = picture_size(request.format, request.size);
  const double pixels = static_cast<double>(size.width) * size.height;
  constexpr double kLargePixels = 1280.0 * 960.0;
  const bool scaled = picture_of(request.format, request.size) == Picture::kScaled;
  const int quality = static_cast<int>(request.quality);
  switch (request.format) {
    case Format::kGif: {
      const long double frames =
          animation_timing(rates, frame_count(request), kGifTicksPerSecond, kShortestGifDelay).output_frames;
      return saturated(frames * (scaled ? modelled(kScaledGif, pixels, kLargePixels, 1, 1)
                                        : modelled(kExactGif, pixels, kScreenPixels, 1, 1)));
    }
    case Format::kWebp:
      return saturated(seconds * output_rate *
                       (scaled ? modelled(kScaledWebp, pixels, kLargePixels, 1, 1)
                               : modelled(kExactWebp, pixels, kScreenPixels, 1, 1)));
    case Format::kMp4:
      return saturated(seconds * modelled(kMp4[quality], pixels, kLargePixels, output_rate, refresh_rate));
    case Format::kWebm:
      return saturated(seconds * modelled(kWebm[quality], pixels, kLargePixels, output_rate, refresh_rate));
    default: return 0;
  }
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
  const double seconds = static_cast<double>(frame_count(request)) * 1000 /
                         playback_rates(request).program_millihertz;
  if (seconds < kLongAnimationSeconds) return "";
  const std::uint64_t estimate = estimated_size(request);
  if (estimate == 0) return "";
  char length[32];
  std::snprintf(length, sizeof length, seconds < 600 ? "%.0f s" : "%.0f min",
                seconds < 600 ? seconds : seconds / 60);
  return "up to about " + size_text(estimate) + " for " + length + (is_video(request.format) ? " of video" : "");
}

bool check_free_space(const CaptureRequest& request, const OutputFile& output, std::string& error) {
  std::uint64_t at_least = 0, typical = 0, available = 0;
  output_size(request, at_least, typical);
  if (!free_space(output, available) || at_least <= available) return true;
  error = "cannot write " + quoted(request.output) + ": it needs about " + size_text(typical) +
          " and its file system has " + size_text(available) + " free";
  return false;
}
