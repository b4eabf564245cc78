#include "tools/bumpshot/bumpshot.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/display_port.h"
#include "core/effect.h"
#include "host/memory/memory_host.h"
#include "host/system/atomic_file.h"
#include "host/system/broken_pipe.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpxy/bumpxy.h"
#include "tools/bumpshot/image_files.h"
#include "tools/bumpshot/progress.h"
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
    "The file appears only once it is complete; a file of that name is replaced. Reaching a\n"
    "frame steps the light through every frame before it (about 20 ns each); on a terminal,\n"
    "work longer than a second shows its progress on standard error.\n"
    "\n"
    "Exit codes: 0 written; 2 bad arguments, an output that cannot be written, not enough free\n"
    "space or memory; 203 no memory for a map; 255 no floating-point unit (the variable 87 set,\n"
    "not starting with Y or y).\n"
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

bool is_video(Format format) { return format == Format::kMp4 || format == Format::kWebm; }

// Control characters (a newline, an ESC starting a terminal sequence), C1 controls and bytes
// that are not UTF-8 are shown escaped, so a message stays one harmless line; a backslash is
// doubled so the escapes cannot be mistaken for the text.
std::string escaped(std::string_view text) {
  std::string shown;
  const auto hex_byte = [&shown](unsigned char byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0xFu];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '\\') shown += "\\\\";
      else if (byte == '\n') shown += "\\n";
      else if (byte == '\t') shown += "\\t";
      else if (byte == '\r') shown += "\\r";
      else if (byte < 0x20 || byte == 0x7F) hex_byte(byte);
      else shown += static_cast<char>(byte);
      ++i;
      continue;
    }
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    std::size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                       : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 0;
    }
    const bool c1_control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || c1_control) {
      hex_byte(byte);
      ++i;
      continue;
    }
    shown.append(text.substr(i, length));
    i += length;
  }
  return shown;
}

std::string quoted(std::string_view text) { return "'" + escaped(text) + "'"; }

// One line on standard error, where a reader that has gone is no reason to die.
int fail(const std::string& message) {
  const BrokenPipeIsAnError pipes;
  std::fprintf(stderr, "bumpshot: %s\n", message.c_str());
  return 2;
}

// A fixed text: nothing is allocated once memory has run out.
int fail_out_of_memory() {
  const BrokenPipeIsAnError pipes;
  std::fputs("bumpshot: out of memory\n", stderr);
  return 2;
}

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
  if (dash + 1 == text.size()) {
    error = "frame range " + quoted(text) + " has no last frame (FIRST-LAST)";
    return false;
  }
  if (text.find('-', dash + 1) != std::string_view::npos) {
    error = "frame range " + quoted(text) + " has more than two ends (FIRST-LAST)";
    return false;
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

struct OutputFormat {
  const char* extension;  // lower case, with the dot
  Format format;
  bool takes_range;
};

// The extension picks the format, in any letter case.
constexpr OutputFormat kOutputFormats[] = {
    {".pgm", Format::kPgm, false},
    {".png", Format::kPng, false},
    {".gif", Format::kGif, true},
    {".webp", Format::kWebp, true},
    {".mp4", Format::kMp4, true},
    {".webm", Format::kWebm, true},
};

bool parse_format(std::string_view path, CaptureRequest& request, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string_view::npos || dot == 0 ? "" : std::string(name.substr(dot));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const OutputFormat* chosen = nullptr;
  for (const OutputFormat& format : kOutputFormats) {
    if (extension == format.extension) chosen = &format;
  }
  if (chosen == nullptr) {
    error = "output " + quoted(path) + " must end in .pgm, .png, .gif, .webp, .mp4 or .webm";
    return false;
  }
  request.format = chosen->format;
  if (!chosen->takes_range && request.first != request.last) {
    error = "a frame range needs a .gif, .webp, .mp4 or .webm output, not " + quoted(path);
    return false;
  }
  request.output = path;
  return true;
}

// What the command line asks for: a capture, or one of the options that stand alone.
enum class Action { kCapture, kHelp, kVersion };

struct CommandOption {
  const char* long_name;  // with its dashes
  char short_name;        // 0: none
  Action action;          // kCapture: an option that changes the capture
  // Options with a value (--name VALUE or --name=VALUE) set it here; nullptr for a flag.
  bool (*apply)(std::string_view value, CaptureRequest& request, std::string& error);
  const char* value_name;
};

bool apply_size(std::string_view value, CaptureRequest& request, std::string& error) {
  if (request.size.given()) {
    error = "--size is given twice";
    return false;
  }
  return parse_picture_size(value, request.size, error);
}

constexpr CommandOption kOptions[] = {
    {"--help", 'h', Action::kHelp, nullptr, nullptr},
    {"--version", 0, Action::kVersion, nullptr, nullptr},
    {"--size", 0, Action::kCapture, apply_size, "WIDTHxHEIGHT, as in --size 1280x960"},
};

// An argument is an option when it starts with "--" or with '-' and a letter: "-", "-1" and
// "-5-3" stay frame numbers (and are refused as such). "--" ends the options.
bool looks_like_option(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-') return false;
  return argument[1] == '-' || (argument[1] >= 'a' && argument[1] <= 'z') ||
         (argument[1] >= 'A' && argument[1] <= 'Z');
}

const CommandOption* find_option(std::string_view argument, std::string_view& value, bool& has_value) {
  has_value = false;
  for (const CommandOption& option : kOptions) {
    const std::string_view name = option.long_name;
    if (argument == name || (option.short_name != 0 && argument.size() == 2 && argument[1] == option.short_name)) {
      return &option;
    }
    if (option.apply != nullptr && argument.size() > name.size() && argument.substr(0, name.size()) == name &&
        argument[name.size()] == '=') {
      value = argument.substr(name.size() + 1);
      has_value = true;
      return &option;
    }
  }
  return nullptr;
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

bool parse_request(int argc, const char* const* argv, Action& action, CaptureRequest& request,
                   std::string& error) {
  std::vector<std::string_view> positional;
  action = Action::kCapture;
  const CommandOption* standing_alone = nullptr;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options_ended || !looks_like_option(argument)) {
      positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    std::string_view value;
    bool has_value = false;
    const CommandOption* option = find_option(argument, value, has_value);
    if (option == nullptr) {
      error = "unknown option " + quoted(argument) + " (bumpshot --help shows the usage)";
      return false;
    }
    if (option->action != Action::kCapture) {
      if (standing_alone != nullptr && standing_alone != option) {
        error = std::string(standing_alone->long_name) + " and " + option->long_name + " cannot be combined";
        return false;
      }
      standing_alone = option;
      continue;
    }
    if (option->apply != nullptr) {
      if (!has_value) {
        if (i + 1 == argc) {
          error = std::string(option->long_name) + " needs a value (" + option->value_name + ")";
          return false;
        }
        value = argv[++i];
      }
      if (!option->apply(value, request, error)) return false;
    }
  }
  if (standing_alone != nullptr) {
    if (argc != 2) {
      error = std::string(standing_alone->long_name) + " takes no other arguments";
      return false;
    }
    action = standing_alone->action;
    return true;
  }
  if (positional.size() != 3) {
    error = "expected PROGRAM FRAME OUTPUT, got " + std::to_string(positional.size()) + " argument" +
            (positional.size() == 1 ? "" : "s") + " (bumpshot --help shows the usage)";
    return false;
  }
  return parse_program(positional[0], request, error) && parse_frames(positional[1], request, error) &&
         parse_format(positional[2], request, error) && check_size(request, error) &&
         check_length(request, error);
}

// Usage and version on standard output; a failed write (a full disk, a closed pipe) is an error.
int print_text(const std::string& text, const char* what) {
  const BrokenPipeIsAnError pipes;
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (written) return 0;
  const int error_number = errno != 0 ? errno : EIO;
  std::clearerr(stdout);
  return fail(std::string("cannot write the ") + what + ": " + std::strerror(error_number));
}

// Bytes an output needs at least (`at_least`) and about (`typical`). Only the raw GIF is counted:
// its frames take about 17 KB each on average (each after the first stores only what changed, and
// the light moves over most of the screen every frame); 4 KiB is well below any, so a refusal is
// never wrong. Videos, WebP and scaled pictures vary too much with their size to refuse early.
void output_size(const CaptureRequest& request, std::uint64_t& at_least, std::uint64_t& typical) {
  constexpr std::uint64_t kPgmBytes = 15 + kScreenPixels;
  at_least = typical = 0;
  if (request.format == Format::kPgm) {
    at_least = typical = kPgmBytes;
    return;
  }
  if (request.format != Format::kGif || request.size.given()) return;
  const std::uint64_t frames =
      static_cast<std::uint64_t>(request.last) - static_cast<std::uint64_t>(request.first) + 1;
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

// Skips are cheap (tens of nanoseconds): the progress line is fed every so many of them.
constexpr std::int64_t kSkipsPerUpdate = 1 << 16;

void seek(const EffectProgram& program, std::int64_t first) {
  ProgressLine progress("seeking", "frames", static_cast<std::uint64_t>(first));
  for (std::int64_t done = 0; done < first;) {
    const std::int64_t chunk = std::min(kSkipsPerUpdate, first - done);
    for (std::int64_t i = 0; i < chunk; ++i) program.skip_frame();
    done += chunk;
    progress.update(static_cast<std::uint64_t>(done));
  }
}

// The frames asked for, from a started program, into the open output. A video is written by
// FFmpeg's libraries to a path of the output, since MP4 goes back to put its index first; on its
// failure `reason` says why, else errno does.
bool capture(const CaptureRequest& request, const OutputFile& output, std::string& reason) {
  const EffectProgram& program = *request.program;
  std::FILE* stream = output.stream;
  seek(program, request.first);
  const ImagePalette palette = expand_palette(memory_host::palette());
  const std::uint64_t frame_count =
      static_cast<std::uint64_t>(request.last) - static_cast<std::uint64_t>(request.first) + 1;
  ProgressLine progress("writing", "frames", frame_count);
  std::uint64_t drawn = 0;
  const auto draw_next = [&]() -> const FrameBuffer& {
    progress.update(drawn++);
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
  return write_video(reopenable_path(output), codec, size.width, size.height, frame_count, next_scaled, reason);
}

// Closes and removes the output unless it was committed, whichever way bumpshot leaves.
struct OutputGuard {
  OutputFile file;
  ~OutputGuard() {
    if (file.stream != nullptr) discard_output(file);
  }
};

int run_bumpshot(int argc, const char* const* argv) {
  Action action = Action::kCapture;
  CaptureRequest request{};
  std::string error;
  if (!parse_request(argc, argv, action, request, error)) return fail(error);
  if (action == Action::kHelp) return print_text(kUsage, "help");
  if (action == Action::kVersion) return print_text(std::string("bumpshot ") + BUMPFX_VERSION + "\n", "version");
  try {
    // The program's own start-up checks (the unit, the maps) come before any file exists; their
    // message reaches a closed pipe as an error, not as a death.
    const BrokenPipeIsAnError pipes;
    start_effect(*request.program);
  } catch (const memory_host::Terminated& ended) {
    return ended.code;  // the program has said why on standard output, as it does on screen
  }
  OutputGuard output;
  if (!open_output(request.output, output.file, error)) return fail(error);
  std::uint64_t at_least = 0, typical = 0, available = 0;
  output_size(request, at_least, typical);
  if (free_space(output.file, available) && at_least > available) {
    discard_output(output.file);
    return fail("cannot write " + quoted(request.output) + ": it needs about " + size_text(typical) +
                " and its file system has " + size_text(available) + " free");
  }
  errno = 0;
  std::string reason;
  const bool encoded = capture(request, output.file, reason);
  if (!encoded) {
    const int error_number = errno != 0 ? errno : EIO;
    discard_output(output.file);
    if (error_number == ENOMEM && reason.empty()) return fail_out_of_memory();  // an encoder's allocation
    if (!reason.empty()) return fail("cannot write " + quoted(request.output) + ": " + reason);
    return fail("cannot write " + quoted(request.output) + ": " + std::strerror(error_number));
  }
  if (!commit_output(output.file, error)) return fail(error);
  return 0;
}

}  // namespace

namespace {

// The runtime ends the process this way when even an exception cannot be allocated, which is
// how exhausted memory shows at its worst: still one line, exit 2 and no file.
[[noreturn]] void end_without_memory() {
  abandon_output_now();
  bool out_of_memory = true;
  if (const std::exception_ptr pending = std::current_exception()) {
    try {
      std::rethrow_exception(pending);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      out_of_memory = false;
    }
  }
  constexpr char kOutOfMemory[] = "bumpshot: out of memory\n";
  constexpr char kInternal[] = "bumpshot: internal error (an exception nothing caught)\n";
  const BrokenPipeIsAnError pipes;
  std::fputs(out_of_memory ? kOutOfMemory : kInternal, stderr);
  std::fflush(stderr);
  std::_Exit(2);
}

}  // namespace

int bumpshot_main(int argc, const char* const* argv) {
  const std::terminate_handler previous = std::set_terminate(end_without_memory);
  int code = 2;
  try {
    code = run_bumpshot(argc, argv);
  } catch (const std::bad_alloc&) {
    code = fail_out_of_memory();  // the output, if any, has been removed on the way out
  } catch (const std::system_error& error) {
    // A thread that cannot be started under a memory limit is memory that has run out too.
    if (error.code() != std::errc::resource_unavailable_try_again) throw;
    code = fail_out_of_memory();
  }
  std::set_terminate(previous);
  return code;
}
