// H.264 and VP9 videos, decoded with FFmpeg's libraries as a player does: their rate, colours and
// frames against bumpshot's PNG of the same frame.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/bumpshot_process.h"
#include "tests/support/decoded_pictures.h"

namespace {

struct Video {
  int width = 0, height = 0;
  AVCodecID codec = AV_CODEC_ID_NONE;
  AVRational time_base{}, frame_rate{};  // the stream's and its frames' (r_frame_rate, as ffprobe says)
  double duration = 0;  // seconds, as the container states it (an MP4's edit list, a WebM's segment)
  AVColorPrimaries primaries{};
  AVColorTransferCharacteristic transfer{};
  AVColorSpace matrix{};
  AVColorRange range{};
  long frames = 0;
  std::vector<std::uint8_t> rgb;  // frame `wanted` through BT.709 limited range, 3 bytes a pixel
};

std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

// Demuxes and decodes the whole file with FFmpeg's libraries, as a player does.
bool decode_video(const fs::path& path, long wanted, Video& video) {
  AVFormatContext* container = nullptr;
  if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(container, nullptr);
  const AVStream* stream = container->streams[0];
  const AVCodecParameters* p = stream->codecpar;
  video.width = p->width;
  video.height = p->height;
  video.codec = p->codec_id;
  video.time_base = stream->time_base;
  video.frame_rate = stream->r_frame_rate;
  video.primaries = p->color_primaries;
  video.transfer = p->color_trc;
  video.matrix = p->color_space;
  video.range = p->color_range;
  const AVCodec* codec = avcodec_find_decoder(p->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, p);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto take_frames = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      if (video.frames == wanted && frame->format == AV_PIX_FMT_YUV420P) {
        for (int y = 0; y < frame->height; ++y) {
          for (int x = 0; x < frame->width; ++x) {
            const double luma = (frame->data[0][y * frame->linesize[0] + x] - 16) * 255.0 / 219;
            const double cb = (frame->data[1][y / 2 * frame->linesize[1] + x / 2] - 128) * 255.0 / 224;
            const double cr = (frame->data[2][y / 2 * frame->linesize[2] + x / 2] - 128) * 255.0 / 224;
            video.rgb.push_back(clamp_byte(luma + 1.5748 * cr));
            video.rgb.push_back(clamp_byte(luma - 0.1873 * cb - 0.4681 * cr));
            video.rgb.push_back(clamp_byte(luma + 1.8556 * cb));
          }
        }
      }
      ++video.frames;
    }
  };
  while (av_read_frame(container, packet) >= 0) {
    if (packet->stream_index == 0) {
      avcodec_send_packet(decoder, packet);
      take_frames();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  take_frames();
  video.duration = static_cast<double>(container->duration) / AV_TIME_BASE;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&container);
  return true;
}

// Videos run at exactly 70.086 frames a second, or at --fps N with frame k showing the effect's
// frame due at k / N s; either way they last as long as the range.
TEST(BumpshotVideo, VideoRunsAtItsFrameRateForTheRangesLengthInTheWindowsColours) {
  struct Case {
    const char* file;
    AVCodecID codec;
    const char* frames;
    long count;        // output frames
    const char* size;  // nullptr: the default 1280x960
    int width, height;
    long checked;     // the output frame compared with the scaled PNG
    const char* fps;  // nullptr: the default, 70.086
    long millihertz;
    const char* quality;  // nullptr: the default
  };
  const Case cases[] = {
      {"clip.mp4", AV_CODEC_ID_H264, "0-69", 70, "320x240", 320, 240, 35, nullptr, 70086, nullptr},
      {"clip.webm", AV_CODEC_ID_VP9, "0-69", 70, "320x240", 320, 240, 35, nullptr, 70086, nullptr},
      {"wide.mp4", AV_CODEC_ID_H264, "200-209", 10, "400x240", 400, 240, 9, nullptr, 70086, "best"},
      {"default.mp4", AV_CODEC_ID_H264, "5-6", 2, nullptr, 1280, 960, 1, nullptr, 70086, nullptr},
      {"take:2.webm", AV_CODEC_ID_VP9, "0-69", 70, "160x120", 160, 120, 35, nullptr, 70086,
       "small"},  // not a protocol
      {"sixty.mp4", AV_CODEC_ID_H264, "0-139", 120, "320x240", 320, 240, 97, "60", 60000, nullptr},
      {"sixty.webm", AV_CODEC_ID_VP9, "0-139", 120, "320x240", 320, 240, 119, "60", 60000, "best"},
      {"ntsc.mp4", AV_CODEC_ID_H264, "30-99", 30, "320x240", 320, 240, 29, "29.97", 29970, "small"},
      {"double.mp4", AV_CODEC_ID_H264, "0-9", 20, "320x240", 320, 240, 7, "140.172", 140172, nullptr},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " " + c.frames + (c.fps ? std::string(" --fps ") + c.fps : "");
    Scratch scratch;
    std::vector<std::string> args = {"bumpsoft", c.frames, scratch.dir / c.file};
    if (c.size != nullptr) args.insert(args.begin(), {"--size", c.size});
    if (c.fps != nullptr) args.insert(args.begin(), {"--fps", c.fps});
    if (c.quality != nullptr) args.insert(args.begin(), {"--quality", c.quality});
    const ProcessResult run = bumpshot(args);
    ASSERT_EQ(run.exit_code, 0) << what << ": " << run.err;
    EXPECT_EQ(run.err, "") << what;
    Video video;
    ASSERT_TRUE(decode_video(scratch.dir / c.file, c.checked, video)) << what;
    EXPECT_EQ(video.codec, c.codec) << what;
    EXPECT_EQ(video.width, c.width) << what;
    EXPECT_EQ(video.height, c.height) << what;
    EXPECT_EQ(video.frames, c.count) << what;
    // MP4 keeps a time base of a thousandth of a frame exactly; WebM counts time in milliseconds.
    const AVRational rate{static_cast<int>(c.millihertz), 1000};
    if (c.codec == AV_CODEC_ID_H264) {
      EXPECT_EQ(av_cmp_q(video.frame_rate, rate), 0)
          << what << ": " << video.frame_rate.num << "/" << video.frame_rate.den;
      EXPECT_EQ(av_cmp_q(video.time_base, AVRational{1, static_cast<int>(c.millihertz)}), 0) << what;
    } else {
      EXPECT_NEAR(av_q2d(video.frame_rate), av_q2d(rate), 0.0001 * av_q2d(rate)) << what;
    }
    const std::string range = c.frames;
    const long first = std::stol(range.substr(0, range.find('-')));
    const long range_length = std::stol(range.substr(range.find('-') + 1)) - first + 1;
    EXPECT_NEAR(video.duration, range_length / 70.086, 0.0011) << what << ": the range's length";
    EXPECT_EQ(video.primaries, AVCOL_PRI_BT709) << what;
    EXPECT_EQ(video.transfer, AVCOL_TRC_BT709) << what;
    EXPECT_EQ(video.matrix, AVCOL_SPC_BT709) << what;
    EXPECT_EQ(video.range, AVCOL_RANGE_MPEG) << what;
    // The decoded frame against bumpshot's PNG of it at the same size: close in each channel (as
    // close as the quality keeps it) and closer than to the frames either side of it.
    const long shown = first + c.checked * 70086 / c.millihertz;
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const auto mean_difference = [&](long frame, int channel) {
      const fs::path png = scratch.dir / ("frame" + std::to_string(frame) + ".png");
      int width = 0, height = 0;
      std::vector<std::uint8_t> rgba;
      if (bumpshot({"--size", size, "bumpsoft", std::to_string(frame), png}).exit_code != 0 ||
          !decode_rgb_png(png, width, height, rgba) ||
          video.rgb.size() != static_cast<std::size_t>(width) * height * 3)
        return 1e9;
      double difference = 0;
      for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p)
        difference += std::abs(static_cast<int>(video.rgb[3 * p + channel]) - rgba[4 * p + channel]);
      return difference / (static_cast<double>(width) * height);
    };
    const std::string quality = c.quality != nullptr ? c.quality : "share";
    const double tolerance = quality == "best" ? 2.0 : quality == "share" ? 4.0 : 7.0;
    for (int k = 0; k < 3; ++k) {
      const double difference = mean_difference(shown, k);
      EXPECT_LE(difference, tolerance) << what << " channel " << k;
      for (const long neighbour : {shown - 1, shown + 1}) {
        if (neighbour >= 0) {
          EXPECT_LT(difference, mean_difference(neighbour, k)) << what << " channel " << k;
        }
      }
    }
  }
}

}  // namespace
