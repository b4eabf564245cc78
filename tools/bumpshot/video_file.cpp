#include "tools/bumpshot/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

// Fixed-point BT.709 coefficients, 16 fractional bits, already scaled to limited range.
constexpr int fixed(double value) {
  return value < 0 ? -static_cast<int>(-value * 65536 + 0.5) : static_cast<int>(value * 65536 + 0.5);
}
constexpr double kRed = 0.2126, kGreen = 0.7152, kBlue = 0.0722;
constexpr double kLumaScale = 219.0 / 255, kChromaScale = 224.0 / 255;
constexpr int kLumaRed = fixed(kLumaScale * kRed), kLumaGreen = fixed(kLumaScale * kGreen),
              kLumaBlue = fixed(kLumaScale * kBlue);
constexpr double kBlueSpan = 2 * (1 - kBlue), kRedSpan = 2 * (1 - kRed);
constexpr int kBlueRed = fixed(-kChromaScale * kRed / kBlueSpan),
              kBlueGreen = fixed(-kChromaScale * kGreen / kBlueSpan), kBlueBlue = fixed(kChromaScale * 0.5);
constexpr int kRedRed = fixed(kChromaScale * 0.5), kRedGreen = fixed(-kChromaScale * kGreen / kRedSpan),
              kRedBlue = fixed(-kChromaScale * kBlue / kRedSpan);

// What FFmpeg and the encoders log at error level while a video is made: never printed (bumpshot
// says what failed in its own one line), kept in a fixed buffer, since memory may be what ran out.
std::mutex logged_mutex;
char logged[8192];
std::size_t logged_length = 0;

void keep_library_log(void*, int level, const char* format, std::va_list arguments) {
  if (level > AV_LOG_ERROR) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  const std::lock_guard<std::mutex> lock(logged_mutex);
  const std::size_t length = std::min(std::strlen(line), sizeof logged - 1 - logged_length);
  std::memcpy(logged + logged_length, line, length);
  logged_length += length;
  logged[logged_length] = '\0';
}

std::string av_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Whether a failure was memory running out, as FFmpeg's codes or the encoders' log lines say. A
// thread that cannot start under a memory limit is memory too. x264 takes these fixed settings
// at any size bumpshot allows, so its generic failure is a thread or an allocation it could not
// have; it says so only for some allocations, and then on standard error.
bool memory_failed(VideoCodec codec, const std::string& error) {
  if (codec == VideoCodec::kH264 && error.find(av_reason(AVERROR_EXTERNAL)) != std::string::npos) return true;
  const std::lock_guard<std::mutex> lock(logged_mutex);
  for (const char* words : {"Cannot allocate memory", "Memory allocation error", "thread creation failed"}) {
    if (error.find(words) != std::string::npos || std::strstr(logged, words) != nullptr) return true;
  }
  return false;
}

constexpr int kFrameSlots = 3;  // pictures made ahead of the encoder
// Packets kept back so the last one shown can be cut to the range's end: more than any
// encoder reorders (x264 at most 16 B-frames).
constexpr std::size_t kHeldPackets = 18;

struct Encoder {
  AVFormatContext* container = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* slots[kFrameSlots] = {};
  AVPacket* packet = nullptr;
  std::deque<AVPacket*> held;  // the latest packets, oldest first
  ~Encoder() {
    for (AVPacket*& kept : held) av_packet_free(&kept);
    av_packet_free(&packet);
    for (AVFrame*& slot : slots) av_frame_free(&slot);
    avcodec_free_context(&codec);
    if (container != nullptr) {
      if (container->pb != nullptr) avio_closep(&container->pb);
      avformat_free_context(container);
    }
  }
};

bool write_oldest_packet(Encoder& encoder, std::string& error) {
  AVPacket* oldest = encoder.held.front();
  encoder.held.pop_front();
  const int written = av_interleaved_write_frame(encoder.container, oldest);
  av_packet_free(&oldest);
  if (written < 0) error = av_reason(written);
  return written >= 0;
}

// Writes every packet the encoder has ready, the latest few held back; false and a reason on failure.
bool write_packets(Encoder& encoder, AVStream* stream, std::string& error) {
  for (;;) {
    const int received = avcodec_receive_packet(encoder.codec, encoder.packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) {
      error = "the encoder failed: " + av_reason(received);
      return false;
    }
    if (encoder.packet->duration == 0) encoder.packet->duration = 1;  // one tick is one frame
    av_packet_rescale_ts(encoder.packet, encoder.codec->time_base, stream->time_base);
    encoder.packet->stream_index = stream->index;
    AVPacket* kept = av_packet_clone(encoder.packet);
    av_packet_unref(encoder.packet);
    if (kept == nullptr) {
      error = kOutOfMemoryReason;
      return false;
    }
    encoder.held.push_back(kept);
    if (encoder.held.size() > kHeldPackets && !write_oldest_packet(encoder, error)) return false;
  }
}

// The packets kept back, the one shown last shortened by `shortfall` (in the stream's time
// base) so the video ends where the range does, not a whole output frame after that one began.
bool write_last_packets(Encoder& encoder, std::int64_t shortfall, std::string& error) {
  AVPacket* last_shown = nullptr;
  for (AVPacket* kept : encoder.held) {
    if (last_shown == nullptr || kept->pts > last_shown->pts) last_shown = kept;
  }
  if (last_shown != nullptr && last_shown->duration > shortfall) last_shown->duration -= shortfall;
  while (!encoder.held.empty()) {
    if (!write_oldest_packet(encoder, error)) return false;
  }
  return true;
}

constexpr int kX264Threads = 8;

void set_codec_options(VideoCodec codec, Quality quality, AVCodecContext* context, AVDictionary** options) {
  const VideoSettings settings = video_settings(quality);
  if (codec == VideoCodec::kH264) {
    av_dict_set(options, "preset", settings.x264_preset, 0);
    av_dict_set(options, "crf", settings.x264_crf, 0);
    // x264's frame threads shape its decisions: a fixed count makes the same bytes on any machine.
    context->thread_count = kX264Threads;
    return;
  }
  context->bit_rate = 0;  // quality alone decides, as crf asks
  context->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  av_dict_set(options, "crf", settings.vp9_crf, 0);
  av_dict_set(options, "deadline", settings.vp9_deadline, 0);
  av_dict_set(options, "cpu-used", settings.vp9_cpu_used, 0);
  av_dict_set(options, "row-mt", "1", 0);
}

}  // namespace

void rgba_to_yuv420(const std::uint8_t* rgba, int width, int height, std::uint8_t* luma, int luma_pitch,
                    std::uint8_t* blue_difference, std::uint8_t* red_difference, int chroma_pitch) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* pixel = rgba + static_cast<std::size_t>(y) * width * 4;
    std::uint8_t* out = luma + static_cast<std::ptrdiff_t>(y) * luma_pitch;
    for (int x = 0; x < width; ++x, pixel += 4) {
      out[x] = static_cast<std::uint8_t>(
          (kLumaRed * pixel[0] + kLumaGreen * pixel[1] + kLumaBlue * pixel[2] + (16 << 16) + (1 << 15)) >> 16);
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    const std::uint8_t* top = rgba + static_cast<std::size_t>(2 * y) * width * 4;
    const std::uint8_t* bottom = top + static_cast<std::size_t>(width) * 4;
    std::uint8_t* blue_out = blue_difference + static_cast<std::ptrdiff_t>(y) * chroma_pitch;
    std::uint8_t* red_out = red_difference + static_cast<std::ptrdiff_t>(y) * chroma_pitch;
    for (int x = 0; x < width / 2; ++x) {
      const std::uint8_t* a = top + 8 * x;
      const std::uint8_t* b = bottom + 8 * x;
      const int red = a[0] + a[4] + b[0] + b[4], green = a[1] + a[5] + b[1] + b[5],
                blue = a[2] + a[6] + b[2] + b[6];  // four pixels: two more fractional bits
      blue_out[x] = static_cast<std::uint8_t>(
          (kBlueRed * red + kBlueGreen * green + kBlueBlue * blue + (128 << 18) + (1 << 17)) >> 18);
      red_out[x] = static_cast<std::uint8_t>(
          (kRedRed * red + kRedGreen * green + kRedBlue * blue + (128 << 18) + (1 << 17)) >> 18);
    }
  }
}

namespace {

bool encode_video(const std::string& path, VideoCodec codec, int width, int height, const AnimationTiming& timing,
                  Quality quality, const std::function<const std::uint8_t*()>& next_frame, std::string& error) {
  const char* container_name = codec == VideoCodec::kH264 ? "mp4" : "webm";
  const char* encoder_name = codec == VideoCodec::kH264 ? "libx264" : "libvpx-vp9";
  const AVCodec* encoder_codec = avcodec_find_encoder_by_name(encoder_name);
  if (encoder_codec == nullptr) {
    error = std::string("FFmpeg's libavcodec here has no ") + encoder_name + " encoder";
    return false;
  }
  Encoder encoder;
  // A name such as "take:2.mp4" would otherwise be read as a protocol.
  const std::string url = "file:" + path;
  int status = avformat_alloc_output_context2(&encoder.container, nullptr, container_name, url.c_str());
  AVStream* stream = status >= 0 ? avformat_new_stream(encoder.container, nullptr) : nullptr;
  encoder.codec = avcodec_alloc_context3(encoder_codec);
  encoder.packet = av_packet_alloc();
  if (stream == nullptr || encoder.codec == nullptr || encoder.packet == nullptr) {
    error = kOutOfMemoryReason;
    return false;
  }
  AVCodecContext* context = encoder.codec;
  context->width = width;
  context->height = height;
  context->sample_aspect_ratio = {1, 1};
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  const int rate = static_cast<int>(timing.rates.output_millihertz);
  context->time_base = {1000, rate};  // one tick a frame
  context->framerate = {rate, 1000};
  context->gop_size = std::max(1, rate / 500);  // a key frame every two seconds, so players can seek
  context->color_primaries = AVCOL_PRI_BT709;
  context->color_trc = AVCOL_TRC_BT709;
  context->colorspace = AVCOL_SPC_BT709;
  context->color_range = AVCOL_RANGE_MPEG;
  if (encoder.container->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  set_codec_options(codec, quality, context, &options);
  status = avcodec_open2(context, encoder_codec, &options);
  av_dict_free(&options);
  if (status < 0) {
    error = std::string("cannot start ") + encoder_name + ": " + av_reason(status);
    return false;
  }
  status = avcodec_parameters_from_context(stream->codecpar, context);
  stream->time_base =
      {1, rate};  // a thousandth of a frame, so the last can end with the range; WebM counts in milliseconds
  stream->avg_frame_rate = context->framerate;
  if (status >= 0) status = avio_open(&encoder.container->pb, url.c_str(), AVIO_FLAG_WRITE);
  AVDictionary* muxer_options = nullptr;
  // The index at the front, so a browser can start playing before the whole file has arrived.
  if (codec == VideoCodec::kH264) av_dict_set(&muxer_options, "movflags", "+faststart", 0);
  if (status >= 0) status = avformat_write_header(encoder.container, &muxer_options);
  av_dict_free(&muxer_options);
  for (AVFrame*& slot : encoder.slots) {
    slot = av_frame_alloc();
    if (slot == nullptr) status = AVERROR(ENOMEM);
    if (status < 0) break;
    slot->format = context->pix_fmt;
    slot->width = width;
    slot->height = height;
    slot->color_primaries = context->color_primaries;
    slot->color_trc = context->color_trc;
    slot->colorspace = context->colorspace;
    slot->color_range = context->color_range;
    status = av_frame_get_buffer(slot, 0);
  }
  if (status < 0) {
    error = av_reason(status);
    return false;
  }
  // The effect draws, scales and converts the next frames on a thread of its own while the
  // encoder works on this one: the encoder waits for no picture.
  std::counting_semaphore<kFrameSlots> free_slots(kFrameSlots), ready_slots(0);
  std::atomic<bool> stopped{false};
  std::atomic<int> slot_status{0};
  std::thread pictures([&] {
    for (std::uint64_t i = 0; i < timing.output_frames; ++i) {
      free_slots.acquire();
      if (stopped) return;
      AVFrame* frame = encoder.slots[i % kFrameSlots];
      const int writable = av_frame_make_writable(frame);  // a copy if the encoder still holds it
      if (writable < 0) {
        slot_status = writable;
        ready_slots.release();
        return;
      }
      rgba_to_yuv420(next_frame(), width, height, frame->data[0], frame->linesize[0], frame->data[1],
                     frame->data[2], frame->linesize[1]);
      frame->pts = static_cast<std::int64_t>(i);
      ready_slots.release();
    }
  });
  bool encoded = true;
  for (std::uint64_t i = 0; encoded && i < timing.output_frames; ++i) {
    ready_slots.acquire();
    if (slot_status < 0) {
      error = av_reason(slot_status);
      encoded = false;
      break;
    }
    status = avcodec_send_frame(context, encoder.slots[i % kFrameSlots]);
    if (status < 0) error = "the encoder failed: " + av_reason(status);
    encoded = status >= 0 && write_packets(encoder, stream, error);
    free_slots.release();
  }
  if (!encoded) {
    stopped = true;
    free_slots.release();
  }
  pictures.join();
  if (!encoded) return false;
  status = avcodec_send_frame(context, nullptr);  // the frames the encoder still holds
  const std::int64_t shortfall = av_rescale_q(static_cast<std::int64_t>(timing.output_frames * 1000 -
                                                                        timing.end_tick()),
                                              AVRational{1, rate}, stream->time_base);
  if (status < 0 || !write_packets(encoder, stream, error) || !write_last_packets(encoder, shortfall, error)) {
    if (error.empty()) error = "the encoder failed: " + av_reason(status);
    return false;
  }
  status = av_write_trailer(encoder.container);
  if (status >= 0) status = avio_closep(&encoder.container->pb);
  if (status < 0) {
    error = av_reason(status);
    return false;
  }
  return true;
}

}  // namespace

bool write_video(const std::string& path, VideoCodec codec, int width, int height, const AnimationTiming& timing,
                 Quality quality, const std::function<const std::uint8_t*()>& next_frame, std::string& error) {
  {
    const std::lock_guard<std::mutex> lock(logged_mutex);
    logged_length = 0;
    logged[0] = '\0';
  }
  av_log_set_level(AV_LOG_ERROR);
  av_log_set_callback(keep_library_log);
  const bool written = encode_video(path, codec, width, height, timing, quality, next_frame, error);
  if (!written && memory_failed(codec, error)) error = kOutOfMemoryReason;
  return written;
}
