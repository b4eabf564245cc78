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
  AVRational time_base{}, frame_rate{};
  double duration = 0;  // seconds, from the last frame's end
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
  video.frame_rate = stream->avg_frame_rate;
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
  std::int64_t last_end = 0;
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
      last_end = std::max(last_end, packet->pts + packet->duration);
      avcodec_send_packet(decoder, packet);
      take_frames();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  take_frames();
  video.duration = static_cast<double>(last_end) * av_q2d(stream->time_base);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&container);
  return true;
}

TEST(BumpshotVideo, VideoRunsAtExactlySeventyPointZeroEightSixFramesASecondInTheWindowsColours) {
  struct Case {
    const char* file;
    AVCodecID codec;
    const char* frames;
    long count;
    const char* size;  // nullptr: the default 1280x960
    int width, height;
    long checked;  // the frame compared with the scaled PNG
  };
  const Case cases[] = {{"clip.mp4", AV_CODEC_ID_H264, "0-69", 70, "320x240", 320, 240, 35},
                        {"clip.webm", AV_CODEC_ID_VP9, "0-69", 70, "320x240", 320, 240, 35},
                        {"wide.mp4", AV_CODEC_ID_H264, "200-209", 10, "400x240", 400, 240, 9},
                        {"default.mp4", AV_CODEC_ID_H264, "5-6", 2, nullptr, 1280, 960, 1},
                        {"take:2.webm", AV_CODEC_ID_VP9, "0-69", 70, "160x120", 160, 120, 35}};  // not a protocol
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " " + c.frames;
    Scratch scratch;
    std::vector<std::string> args = {"bumpsoft", c.frames, scratch.dir / c.file};
    if (c.size != nullptr) args.insert(args.begin(), {"--size", c.size});
    const ProcessResult run = bumpshot(args);
    ASSERT_EQ(run.exit_code, 0) << what << ": " << run.err;
    EXPECT_EQ(run.err, "") << what;
    Video video;
    ASSERT_TRUE(decode_video(scratch.dir / c.file, c.checked, video)) << what;
    EXPECT_EQ(video.codec, c.codec) << what;
    EXPECT_EQ(video.width, c.width) << what;
    EXPECT_EQ(video.height, c.height) << what;
    EXPECT_EQ(video.frames, c.count) << what;
    // MP4 keeps the time base of 1000/70086 s exactly; WebM counts time in milliseconds and
    // states the frame's length in whole nanoseconds.
    if (c.codec == AV_CODEC_ID_H264) {
      EXPECT_EQ(av_cmp_q(video.frame_rate, AVRational{70086, 1000}), 0)
          << what << ": " << video.frame_rate.num << "/" << video.frame_rate.den;
      EXPECT_EQ(av_cmp_q(video.time_base, AVRational{1, 70086}), 0) << what;
    } else {
      EXPECT_NEAR(av_q2d(video.frame_rate), 70.086, 0.0001) << what;
    }
    EXPECT_NEAR(video.duration, c.count / 70.086, 0.01 * c.count / 70.086) << what;
    EXPECT_EQ(video.primaries, AVCOL_PRI_BT709) << what;
    EXPECT_EQ(video.transfer, AVCOL_TRC_BT709) << what;
    EXPECT_EQ(video.matrix, AVCOL_SPC_BT709) << what;
    EXPECT_EQ(video.range, AVCOL_RANGE_MPEG) << what;
    // The decoded frame against bumpshot's PNG of it at the same size.
    const std::string first = std::string(c.frames).substr(0, std::string(c.frames).find('-'));
    const std::string frame_number = std::to_string(std::stol(first) + c.checked);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(bumpshot({"--size", size, "bumpsoft", frame_number, scratch.dir / "frame.png"}).exit_code, 0);
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(decode_rgb_png(scratch.dir / "frame.png", width, height, rgba));
    ASSERT_EQ(video.rgb.size(), static_cast<std::size_t>(width) * height * 3) << what;
    for (int k = 0; k < 3; ++k) {
      double difference = 0;
      for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p)
        difference += std::abs(static_cast<int>(video.rgb[3 * p + k]) - rgba[4 * p + k]);
      EXPECT_LE(difference / (static_cast<double>(width) * height), 2.0) << what << " channel " << k;
    }
  }
}

}  // namespace
