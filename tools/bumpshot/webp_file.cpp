/*
 * Pulls frames one at a time from next_frame, compresses them losslessly and holds the growing
 * animation in memory. One picture is reused for every frame, each added with its start time.
 * Nothing reaches the stream until the whole file is assembled, so an encoder failure leaves it
 * untouched.
 */
#include "tools/bumpshot/webp_file.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace {

// Members start empty, so the destructor can run after any early return, however far setup got.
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

bool write_webp(std::FILE* stream, int width, int height, const AnimationTiming& timing, WebpEffort effort,
                const std::function<const std::uint8_t*()>& next_frame) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) return false;
  options.anim_params.loop_count = 0;  // for ever, as the GIF
  options.allow_mixed = 0;             // lossless only
  config.lossless = 1;
  config.method = effort.method;
  // In lossless mode quality sets how hard the encoder compresses, not how exact the colours are.
  config.quality = static_cast<float>(effort.quality);
  config.exact = 1;  // keep the colours under transparent pixels, so later frames can show them
  AnimationEncoder animation;
  animation.encoder = WebPAnimEncoderNew(width, height, &options);
  if (animation.encoder == nullptr || !WebPPictureInit(&animation.picture)) return false;
  animation.picture.width = width;
  animation.picture.height = height;
  // Must be set before WebPPictureAlloc, which chooses ARGB or YUV buffers by it.
  animation.picture.use_argb = 1;
  if (!WebPPictureAlloc(&animation.picture)) return false;
  for (std::uint64_t frame = 0; frame < timing.output_frames; ++frame) {
    // Rows are packed, four bytes a pixel. The encoder takes start times, so a frame's duration
    // comes from the next call's time.
    if (!WebPPictureImportRGBA(&animation.picture, next_frame(), width * 4) ||
        !WebPAnimEncoderAdd(animation.encoder, &animation.picture, static_cast<int>(timing.start_tick(frame)),
                            &config)) {
      return false;
    }
  }
  // The last frame's end, so it lasts as long as the others.
  if (!WebPAnimEncoderAdd(animation.encoder, nullptr, static_cast<int>(timing.end_tick()), nullptr) ||
      !WebPAnimEncoderAssemble(animation.encoder, &animation.file)) {
    return false;
  }
  return std::fwrite(animation.file.bytes, 1, animation.file.size, stream) == animation.file.size;
}
