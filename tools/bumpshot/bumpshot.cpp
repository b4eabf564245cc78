#include "tools/bumpshot/bumpshot.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/display_port.h"
#include "core/effect.h"
#include "host/memory/memory_host.h"
#include "host/system/atomic_file.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpxy/bumpxy.h"
#include "tools/bumpshot/image_files.h"
#include "tools/bumpshot/scaled_picture.h"
#include "tools/bumpshot/video_file.h"
#include "tools/bumpshot/webp_file.h"

namespace {

constexpr char kUsage[] =
    "usage: bumpshot PROGRAM FRAME OUTPUT\n"
    "       bumpshot PROGRAM FIRST-LAST OUTPUT.gif|.webp|.mp4|.webm\n"
    "       bumpshot --size WxH PROGRAM FRAME|FIRST-LAST OUTPUT\n"
    "       bumpshot --help | --version\n"
    "\n"
    "Draws frames of an effect off-screen, with the same code the window runs, and writes them\n"
    "to a file. Frame 0 is the first frame, lit with the angles at 0.\n"
    "\n"
    "  PROGRAM     bumpxy, bumpdiag or bumpsoft\n"
    "  FRAME       a frame number 0, 1, 2, ...; the frames before it only move the light\n"
    "  FIRST-LAST  frames FIRST to LAST, both included, as one animation\n"
    "  OUTPUT      the file to write; its extension picks the format:\n"
    "                .pgm  grey levels: the raw light values (binary P5, 320x200)\n"
    "                .png  8-bit indexed colour with the effect's palette\n"
    "                .gif  animation looping for ever, 2/100 s per frame, palette as in .png;\n"
    "                      each image after the first holds only what changed\n"
    "                .webp lossless animation looping for ever at 70.086 frames a second\n"
    "                      (frame times rounded to the millisecond)\n"
    "                .mp4  H.264 video, exactly 70.086 frames a second, 1280x960 by default\n"
    "                .webm VP9 video, likewise (WebM rounds frame times to the millisecond)\n"
    "  --size WxH  the picture at W x H pixels, 4:3 as on the screen the effect was made for\n"
    "              (letterboxed in black otherwise), crisp: a whole-number enlargement, then\n"
    "              a smooth scale; for .png, .gif, .webp, .mp4 and .webm (video: both even).\n"
    "              Without it .png, .gif and .webp hold the exact 320x200 frame.\n"
    "\n"
    "Videos are BT.709 in limited range, 4:2:0; H.264 (x264) at CRF 16, preset veryfast;\n"
    "VP9 at CRF 18, realtime, cpu-used 8.\n"
    "\n"
    "The file appears only once it is complete; a file of that name is replaced.\n"
    "\n"
    "Exit codes: 0 written; 2 bad arguments or an output that cannot be written; 203 no memory\n"
    "for a map; 255 no floating-point unit (the variable 87 set, not starting with Y or y).\n"
    "\n"
    "Examples:\n"
    "  bumpshot bumpxy 0 first.png\n"
    "  bumpshot bumpsoft 0-149 soft.gif\n"
    "  bumpshot bumpsoft 0-699 soft.mp4\n"
    "  bumpshot --size 640x480 bumpxy 100 wide.png\n";

constexpr const EffectProgram* kPrograms[] = {&bumpxy::program, &bumpdiag::program, &bumpsoft::program};

enum class Format { kPgm, kPng, kGif, kWebp, kMp4, kWebm };

struct CaptureRequest {
  const EffectProgram* program;
  std::int64_t first, last;  // frames, both included
  Format format;
  std::string output;
  PictureSize size;  // --size; not given: the raw frame (videos: kDefaultVideoSize)
};

constexpr PictureSize kDefaultVideoSize{1280, 960};

bool is_animation(Format format) { return format != Format::kPgm && format != Format::kPng; }
bool is_video(Format format) { return format == Format::kMp4 || format == Format::kWebm; }

int fail(const std::string& message) {
  std::fprintf(stderr, "bumpshot: %s\n", message.c_str());
  return 2;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

bool parse_program(std::string_view name, CaptureRequest& request, std::string& error) {
  for (const EffectProgram* program : kPrograms) {
    if (name == program->name) {
      request.program = program;
      return true;
    }
  }
  error = "unknown program " + quoted(name) + " (choose bumpxy, bumpdiag or bumpsoft)";
  return false;
}

bool parse_frame_number(std::string_view text, std::int64_t& frame, std::string& error) {
  const bool digits_only = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits_only) {
    error = "frame " + quoted(text) + " is not a non-negative decimal integer";
    return false;
  }
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), frame);
  if (status != std::errc{} || end != text.data() + text.size()) {
    error = "frame " + quoted(text) + " is too large (at most " +
            std::to_string(std::numeric_limits<std::int64_t>::max()) + ")";
    return false;
  }
  return true;
}

bool parse_frames(std::string_view text, CaptureRequest& request, std::string& error) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash == 0) {  // a leading dash is a sign, not a range
    if (!parse_frame_number(text, request.first, error)) return false;
    request.last = request.first;
    return true;
  }
  if (!parse_frame_number(text.substr(0, dash), request.first, error) ||
      !parse_frame_number(text.substr(dash + 1), request.last, error)) {
    return false;
  }
  if (request.first > request.last) {
    error = "frame range " + quoted(text) + " runs backwards (FIRST must not exceed LAST)";
    return false;
  }
  return true;
}

bool parse_format(std::string_view path, CaptureRequest& request, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string_view::npos || dot == 0 ? "" : std::string(name.substr(dot));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == ".pgm") {
    request.format = Format::kPgm;
  } else if (extension == ".png") {
    request.format = Format::kPng;
  } else if (extension == ".gif") {
    request.format = Format::kGif;
  } else if (extension == ".webp") {
    request.format = Format::kWebp;
  } else if (extension == ".mp4") {
    request.format = Format::kMp4;
  } else if (extension == ".webm") {
    request.format = Format::kWebm;
  } else {
    error = "output " + quoted(path) + " must end in .pgm, .png, .gif, .webp, .mp4 or .webm";
    return false;
  }
  if (!is_animation(request.format) && request.first != request.last) {
    error = "a frame range needs a .gif, .webp, .mp4 or .webm output, not " + quoted(path);
    return false;
  }
  request.output = path;
  return true;
}

// --size WxH (or --size=WxH), wherever it stands, is taken out of `arguments`, which then holds
// the program's name and the positional arguments only.
bool take_size_option(std::vector<const char*>& arguments, PictureSize& size, std::string& error) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool joined = argument.rfind("--size=", 0) == 0;
    if (argument != "--size" && !joined) continue;
    if (size.given()) {
      error = "--size is given twice";
      return false;
    }
    if (!joined && i + 1 == arguments.size()) {
      error = "--size needs WIDTHxHEIGHT after it (as in --size 1280x960)";
      return false;
    }
    const std::string_view value = joined ? argument.substr(7) : std::string_view(arguments[i + 1]);
    if (!parse_picture_size(value, size, error)) return false;
    arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                    arguments.begin() + static_cast<std::ptrdiff_t>(i + (joined ? 1 : 2)));
    --i;
  }
  return true;
}

// What --size asks of each format, and the default video size.
bool check_size(CaptureRequest& request, std::string& error) {
  const bool given = request.size.given();
  if (given && request.format == Format::kPgm) {
    error = "--size does not apply to .pgm, which holds the raw light values";
    return false;
  }
  if (!is_video(request.format)) return true;
  if (!given) request.size = kDefaultVideoSize;
  if (request.size.width % 2 != 0 || request.size.height % 2 != 0) {
    error = "a video's size must be even on both sides, not " + std::to_string(request.size.width) + "x" +
            std::to_string(request.size.height);
    return false;
  }
  return true;
}

// WebP frame times are whole milliseconds in an int.
bool check_length(const CaptureRequest& request, std::string& error) {
  const std::uint64_t frames = static_cast<std::uint64_t>(request.last) - static_cast<std::uint64_t>(request.first);
  if (request.format == Format::kWebp && frames >= kLongestWebpFrames) {
    error = "a .webp animation holds at most " + std::to_string(kLongestWebpFrames) + " frames";
    return false;
  }
  return true;
}

bool parse_positional(int argc, const char* const* argv, CaptureRequest& request, std::string& error) {
  if (argc != 4) {
    error = "expected PROGRAM FRAME OUTPUT, got " + std::to_string(argc - 1) +
            " argument" + (argc == 2 ? "" : "s") + " (bumpshot --help shows the usage)";
    return false;
  }
  return parse_program(argv[1], request, error) && parse_frames(argv[2], request, error) &&
         parse_format(argv[3], request, error);
}

bool parse_request(int argc, const char* const* argv, CaptureRequest& request, std::string& error) {
  std::vector<const char*> arguments(argv, argv + argc);
  if (!take_size_option(arguments, request.size, error)) return false;
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  if (!parse_positional(argc, argv, request, error)) return false;
  return check_size(request, error) && check_length(request, error);
}

// The program's own start-up, as in the window, then its frames. A video is written by FFmpeg's
// libraries to the temporary's path, since MP4 goes back to put its index first; on its failure
// `reason` says why, else errno does.
bool capture(const CaptureRequest& request, const OutputFile& output, std::string& reason) {
  const EffectProgram& program = *request.program;
  std::FILE* stream = output.stream;
  start_effect(program);
  for (std::int64_t i = 0; i < request.first; ++i) program.skip_frame();
  const ImagePalette palette = expand_palette(memory_host::palette());
  const auto draw_next = [&program]() -> const FrameBuffer& {
    program.frame(frame_buffer());
    return memory_host::screen();
  };
  if (request.format == Format::kPgm) return write_pgm(stream, draw_next());
  const PictureSize size = request.size;
  ScaledPicture scaled;
  if (size.given()) prepare_scaled_picture(scaled, size.width, size.height, palette);
  const auto next_scaled = [&] { return scale_frame(scaled, draw_next()); };
  if (request.format == Format::kPng) {
    if (!size.given()) return write_png(stream, draw_next(), palette);
    return write_rgb_png(stream, next_scaled(), size.width, size.height);
  }
  const std::uint64_t frame_count =
      static_cast<std::uint64_t>(request.last) - static_cast<std::uint64_t>(request.first) + 1;
  if (request.format == Format::kGif) {
    if (!size.given()) return write_gif(stream, palette, kScreenWidth, kScreenHeight, frame_count, [&] { return +draw_next(); });
    NearestIndex nearest;
    const std::size_t pixel_count = static_cast<std::size_t>(size.width) * size.height;
    prepare_nearest_index(nearest, palette, pixel_count);
    return write_gif(stream, palette, size.width, size.height, frame_count,
                     [&] { return nearest_indices(nearest, next_scaled(), pixel_count); });
  }
  if (request.format == Format::kWebp) {
    bool written;
    if (size.given()) {
      written = write_webp(stream, size.width, size.height, frame_count, next_scaled);
    } else {
      prepare_scaled_picture(scaled, kScreenWidth, kScreenHeight, palette);  // only for its colours
      written = write_webp(stream, kScreenWidth, kScreenHeight, frame_count, [&] {
        const FrameBuffer& frame = draw_next();
        for (int i = 0; i < kScreenPixels; ++i) std::memcpy(&scaled.rgba[4 * i], &scaled.colours[frame[i]], 4);
        return +scaled.rgba.data();
      });
    }
    if (!written && errno == 0) reason = "the WebP encoder failed (out of memory?)";
    return written;
  }
  const VideoCodec codec = request.format == Format::kMp4 ? VideoCodec::kH264 : VideoCodec::kVp9;
  return write_video(output.temporary, codec, size.width, size.height, frame_count, next_scaled, reason);
}

}  // namespace

int bumpshot_main(int argc, const char* const* argv) {
  const std::string_view only = argc == 2 ? argv[1] : "";
  if (only == "--help" || only == "-h") {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (only == "--version") {
    std::printf("bumpshot %s\n", BUMPFX_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  CaptureRequest request{};
  std::string error;
  if (!parse_request(argc, argv, request, error)) return fail(error);
  OutputFile output;
  if (!open_output(request.output, output, error)) return fail(error);
  bool encoded = false;
  std::string reason;
  try {
    errno = 0;
    encoded = capture(request, output, reason);
  } catch (const memory_host::Terminated& ended) {
    discard_output(output);  // the program has said why on standard output, as it does on screen
    return ended.code;
  }
  if (!encoded) {
    const int error_number = errno != 0 ? errno : EIO;
    discard_output(output);
    if (!reason.empty()) return fail("cannot write " + quoted(request.output) + ": " + reason);
    return fail("cannot write " + quoted(request.output) + ": " + std::strerror(error_number));
  }
  if (!commit_output(output, error)) return fail(error);
  return 0;
}
