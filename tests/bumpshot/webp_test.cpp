// Lossless WebP animations, decoded with libwebp's demuxer: exactly the frames, at 70.086 frames
// a second.
#include <webp/demux.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bumpshot_process.h"
#include "tests/support/capture_reference.h"

namespace {

// Runs bumpshot to make WebP files, decodes them through libwebp's animation decoder and compares
// pixels and end times with the reference frames. decode_webp fills a WebpFrames with one RGBA
// buffer and one end time per image, at matching indices. The test then works out which effect
// frame each image should show, builds its expected pixels by the route that suits the size, and
// computes when it should end. Pixels must match exactly because the format is lossless here.
struct WebpFrames {
  // The loop count starts at -1 because 0 is a real value, meaning endless.
  int width = 0, height = 0, loop_count = -1;
  std::vector<std::vector<std::uint8_t>> rgba;
  std::vector<int> end_times;  // ms
};

bool decode_webp(const fs::path& path, WebpFrames& frames) {
  const std::string bytes = read_file(path);
  // This only points into bytes, which must therefore outlive the decoder.
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return false;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  frames.width = static_cast<int>(info.canvas_width);
  frames.height = static_cast<int>(info.canvas_height);
  frames.loop_count = static_cast<int>(info.loop_count);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    // A failure part way leaves fewer images and still returns true; the caller's check of the
    // image count catches it.
    if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
    // The pixels belong to the decoder and are overwritten by the next image, so they are copied
    // out here.
    frames.rgba.emplace_back(pixels, pixels + static_cast<std::size_t>(frames.width) * frames.height * 4);
    // The timestamp is the moment this image ends, counted from the start of the animation, not
    // its own duration.
    frames.end_times.push_back(timestamp);
  }
  WebPAnimDecoderDelete(decoder);
  return true;
}

// Every frame at 70.086 a second, or at --fps N frame k showing the effect's frame due at k / N s.
TEST(BumpshotWebp, WebpDecodesToExactlyTheFramesAtTheirTimes) {
  struct Case {
    const char* program;
    const char* frames;
    long first, last;
    int width, height;  // 0: no --size, the frame 4:3 (every fifth row twice); 320x200: the frame
    const char* fps;    // nullptr: every frame
    long millihertz;
    long images;
  };
  // At 12.5 a second, 14 frames last 0.1998 s, so images start at 0, 0.08 and 0.16 s: three in
  // all.
  const Case cases[] = {{"bumpsoft", "0-79", 0, 79, 0, 0, nullptr, 70086, 80},
                        {"bumpxy", "500", 500, 500, 0, 0, nullptr, 70086, 1},
                        {"bumpdiag", "3-6", 3, 6, 160, 120, nullptr, 70086, 4},
                        {"bumpsoft", "20-89", 20, 89, 0, 0, "30", 30000, 30},
                        {"bumpdiag", "0-13", 0, 13, 0, 0, "12.5", 12500, 3},
                        {"bumpsoft", "0-29", 0, 29, 320, 200, nullptr, 70086, 30},
                        {"bumpxy", "500", 500, 500, 320, 200, nullptr, 70086, 1}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " " + c.frames +
                             (c.fps ? std::string(" --fps ") + c.fps : "");
    Scratch scratch;
    std::vector<std::string> args = {c.program, c.frames, scratch.dir / "clip.webp"};
    // Options go in at the front, ahead of the program name, and their order among themselves
    // changes with each insert.
    if (c.width > 0)
      args.insert(args.begin(), {"--size", std::to_string(c.width) + "x" + std::to_string(c.height)});
    if (c.fps != nullptr) args.insert(args.begin(), {"--fps", c.fps});
    const ProcessResult run = bumpshot(args);
    ASSERT_EQ(run.exit_code, 0) << what << ": " << run.err;
    WebpFrames decoded;
    ASSERT_TRUE(decode_webp(scratch.dir / "clip.webp", decoded)) << what;
    const std::vector<Frame> expected = reference_frames(c.program, c.first, c.last);
    ASSERT_EQ(decoded.rgba.size(), static_cast<std::size_t>(c.images)) << what;
    EXPECT_EQ(decoded.width, c.width > 0 ? c.width : 320) << what;
    EXPECT_EQ(decoded.height, c.height > 0 ? c.height : 240) << what;
    const bool still = c.images == 1;  // one frame makes a still picture, with no timing
    if (!still) {
      EXPECT_EQ(decoded.loop_count, 0) << what << ": loops for ever";
    }
    for (std::size_t i = 0; i < decoded.rgba.size(); ++i) {
      // Integer division picks the effect frame already due at the image's start. At 12.5 a second
      // image 1 gives 70086 / 12500 = 5 and image 2 gives 11.
      const Frame& shown = expected[i * 70086 / c.millihertz];
      std::vector<std::uint8_t> want;
      // A size of 320x200 is the frame's own, so its pixels are expected unscaled, as they are
      // without --size once rows are repeated to make 240.
      if (c.width > 0 && !(c.width == 320 && c.height == 200)) {
        want = scaled_reference(shown, c.width, c.height);
      } else {
        for (const std::uint8_t index : c.width > 0 ? shown : tall_reference(shown)) {
          const Rgb rgb = expected_colour(index);
          want.insert(want.end(), {static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                                   static_cast<std::uint8_t>(rgb[2]), 255});
        }
      }
      EXPECT_TRUE(decoded.rgba[i] == want) << what << " image " << i;
      // Image k ends at (k + 1) / N s, the last at the range's end, to the nearest millisecond.
      const bool last = i + 1 == decoded.rgba.size();
      // Adding half the divisor rounds to the nearest millisecond. For 14 frames at 12.5 a second
      // the ends are 80, 160 and 200: the last image is cut short at the range's end instead of
      // running to 240.
      const long end = last ? (expected.size() * 1000000 + 35043) / 70086
                            : ((i + 1) * 1000000 + c.millihertz / 2) / c.millihertz;
      if (!still) {
        EXPECT_EQ(decoded.end_times[i], end) << what << " image " << i;
      }
    }
  }
}

}  // namespace
