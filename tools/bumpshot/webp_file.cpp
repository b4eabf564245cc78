#include "tools/bumpshot/webp_file.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include "picture/refresh_rate.h"

std::int64_t webp_frame_time(std::uint64_t frame) {
  // 70.086 frames a second: frame n starts at n * 1000 / 70.086 ms = n * 1000000 / 70086 ms.
  return static_cast<std::int64_t>((frame * 1000000 + kRefreshMillihertz / 2) / kRefreshMillihertz);
}

namespace {

struct AnimationEncoder {
  WebPAnimEncoder* encoder = nullptr;
  WebPPicture picture{};
  WebPData file{};
  ~AnimationEncoder() {
    WebPDataClear(&file);
    WebPPictureFree(&picture);
    if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
  }
};

}  // namespace

bool write_webp(std::FILE* stream, int width, int height, std::uint64_t frame_count,
                const std::function<const std::uint8_t*()>& next_frame) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) return false;
  options.anim_params.loop_count = 0;  // for ever, as the GIF
  options.allow_mixed = 0;             // lossless only
  config.lossless = 1;
  config.method = 2;     // of 0 (fastest) to 6 (smallest): most of the size at a fraction of the time
  config.quality = 75;   // the lossless effort within the method
  config.exact = 1;      // keep the colours under transparent pixels, so later frames can show them
  AnimationEncoder animation;
  animation.encoder = WebPAnimEncoderNew(width, height, &options);
  if (animation.encoder == nullptr || !WebPPictureInit(&animation.picture)) return false;
  animation.picture.width = width;
  animation.picture.height = height;
  animation.picture.use_argb = 1;
  if (!WebPPictureAlloc(&animation.picture)) return false;
  for (std::uint64_t frame = 0; frame < frame_count; ++frame) {
    if (!WebPPictureImportRGBA(&animation.picture, next_frame(), width * 4) ||
        !WebPAnimEncoderAdd(animation.encoder, &animation.picture,
                            static_cast<int>(webp_frame_time(frame)), &config)) {
      return false;
    }
  }
  // The last frame's end, so it lasts as long as the others.
  if (!WebPAnimEncoderAdd(animation.encoder, nullptr, static_cast<int>(webp_frame_time(frame_count)), nullptr) ||
      !WebPAnimEncoderAssemble(animation.encoder, &animation.file)) {
    return false;
  }
  return std::fwrite(animation.file.bytes, 1, animation.file.size, stream) == animation.file.size;
}
