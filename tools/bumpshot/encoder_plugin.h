// The encoders that need large libraries (WebP's, FFmpeg's) live in a plugin, bumpshot-video.so,
// which bumpshot opens only when a .webp, .mp4 or .webm file is asked for: every other capture,
// and --help and --version, load none of those libraries. The plugin lies beside the executable
// in a build tree and in the library folder of an installed one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/bumpshot/video_file.h"
#include "tools/bumpshot/webp_file.h"

// Raised whenever EncoderPlugin or a type it passes changes: a plugin from another build of the
// same version (an older write_video, say) is refused before its table is read.
constexpr std::uint32_t kEncoderPluginInterface = 2;

struct EncoderPlugin;
// What the plugin exports beside its table, checked before the table is asked for.
struct EncoderPluginInterface {
  std::uint32_t number;      // kEncoderPluginInterface as the plugin was built
  std::uint32_t table_size;  // sizeof(EncoderPlugin) as the plugin was built
};

struct EncoderPlugin {
  const char* version;  // the bumpfx version it was built as; only the same version is used
  bool (*write_webp)(std::FILE* stream, int width, int height, const AnimationTiming& timing, WebpEffort effort,
                     const std::function<const std::uint8_t*()>& next_frame);
  bool (*write_video)(const std::string& path, VideoCodec codec, int width, int height,
                      const AnimationTiming& timing, Quality quality,
                      const std::function<const std::uint8_t*()>& next_frame, std::string& error);
};

constexpr char kEncoderPluginFile[] = "bumpshot-video.so";

// The two symbols the plugin exports.
extern "C" const EncoderPlugin* bumpshot_encoder_plugin();
extern "C" const EncoderPluginInterface bumpshot_encoder_interface;

// Opens the plugin (once per process) and returns its encoders, or nullptr and a one-line
// reason naming where it was looked for (kOutOfMemoryReason when memory is what failed).
const EncoderPlugin* load_encoder_plugin(std::string& error);
