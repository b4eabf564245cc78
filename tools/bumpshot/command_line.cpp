/*
 * Turns argv into either an option that stands alone or a filled CaptureRequest, stopping at the
 * first refusal with a reason in `error`. parse_request walks the arguments once: options found in
 * kOptions change the request through their apply function, and the rest are collected as
 * positional arguments. Program, frames and output are parsed after that walk, and then the check
 * functions compare the finished request with its format, so options may stand before, between or
 * after the positional arguments. The order of those last steps matters, because parse_format
 * reads the frame range and the checks read the format.
 */
#include "tools/bumpshot/command_line.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "programs/program_table.h"
#include "text/parse_number.h"
#include "tools/bumpshot/messages.h"
#include "tools/bumpshot/webp_file.h"
#include "tools/capture/capture_core.h"

namespace {

// Stores the pointer find_program returns, which is nullptr for a name it does not know.
// BUMPFX_PROGRAM_CHOICES has to be a string literal, since it is joined to its neighbours at
// compile time.
bool parse_program(std::string_view name, CaptureRequest& request, std::string& error) {
  request.program = find_program(name);
  if (request.program != nullptr) return true;
  error = "unknown program " + quoted(name) + " (choose " BUMPFX_PROGRAM_CHOICES ")";
  return false;
}

// Reads one frame number. The limit passed to parse_number is the largest int64, so the cast from
// the unsigned value cannot turn negative. `frame` is written on success only.
bool parse_frame_number(std::string_view text, std::int64_t& frame, std::string& error) {
  constexpr std::int64_t kLastFrame = std::numeric_limits<std::int64_t>::max();
  std::uint64_t value = 0;
  const NumberRead read = parse_number(text, kLastFrame, value);
  if (read == NumberRead::kNotANumber) {
    error = "frame " + quoted(text) + " is not a non-negative decimal integer";
    return false;
  }
  if (read == NumberRead::kTooLarge) {
    error = "frame " + quoted(text) + " is too large (at most " + std::to_string(kLastFrame) + ")";
    return false;
  }
  frame = static_cast<std::int64_t>(value);
  return true;
}

// Accepts "N" or "FIRST-LAST" and leaves request.first <= request.last on success. "7" gives first
// = last = 7, "10-20" gives 10 and 20, and "10-10" is a range of one frame.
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
  // Checked before splitting: "1-2-3" would otherwise be split into "1" and "2-3", and a refusal
  // would quote only the second part.
  if (text.find('-', dash + 1) != std::string_view::npos) {
    error = "frame range " + quoted(text) + " has more than two ends (FIRST-LAST)";
    return false;
  }
  if (!parse_frame_number(text.substr(0, dash), request.first, error) ||
      !parse_frame_number(text.substr(dash + 1), request.last, error)) {
    return false;
  }
  // frame_count and check_length subtract first from last as unsigned numbers, so a backwards
  // range would wrap round to a huge count.
  if (request.first > request.last) {
    error = "frame range " + quoted(text) + " runs backwards (FIRST must not exceed LAST)";
    return false;
  }
  return true;
}

// One row for each extension. takes_range is false for the still formats, which hold a single
// frame.
struct OutputFormat {
  const char* extension;  // lower case, with the dot
  Format format;
  bool takes_range;
};

// The extension picks the format, in any letter case.
constexpr OutputFormat kOutputFormats[] = {
    {".pgm", Format::kPgm, false},  {".png", Format::kPng, false}, {".gif", Format::kGif, true},
    {".webp", Format::kWebp, true}, {".mp4", Format::kMp4, true},  {".webm", Format::kWebm, true},
};

// Picks the format from the extension and refuses a range for a still. It must run after
// parse_frames, whose first and last it compares: "5-5" passes for a .png, "5-6" does not.
bool parse_format(std::string_view path, CaptureRequest& request, std::string& error) {
  // Only the part after the last slash is searched, so the dot in "shots.d/frame" is not taken for
  // an extension. A name such as ".png", whose only dot comes first, has no extension either;
  // "out/Clip.GIF" gives ".gif".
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

// A row of the option table. Rows with Action::kCapture need a non-null `apply`, which
// parse_request calls without a check; the rows that stand alone leave it nullptr.
struct CommandOption {
  const char* long_name;  // with its dashes
  char short_name;        // 0: none
  Action action;          // kCapture: an option that changes the capture
  // How an option of a capture changes it; a flag gets an empty value.
  bool (*apply)(std::string_view value, CaptureRequest& request, std::string& error);
  const char* value_name;  // nullptr: a flag, else --name VALUE or --name=VALUE
};

// "WxH" with both sides whole numbers from 2 to kLargestPictureSide.
bool parse_picture_size(std::string_view text, PictureSize& size, std::string& error) {
  // Reads one side. The limit keeps the value within int, and a minimum of 2 means an accepted
  // size always counts as given().
  const auto side = [](std::string_view digits, int& value) {
    std::uint64_t read = 0;
    if (parse_number(digits, kLargestPictureSide, read) != NumberRead::kNumber || read < 2) return false;
    value = static_cast<int>(read);
    return true;
  };
  // Splits at the first 'x', so in "640x480x2" the second side is "480x2" and the size is refused.
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos || !side(text.substr(0, cross), size.width) ||
      !side(text.substr(cross + 1), size.height)) {
    // The width may already be stored when the height fails, as in "1280x1". Clearing both keeps a
    // half-read size from counting as given().
    size = {};
    error = "size " + quoted(text) + " is not WIDTHxHEIGHT with both from 2 to " +
            std::to_string(kLargestPictureSide) + " (as in 1280x960)";
    return false;
  }
  return true;
}

// given() doubles as the mark that --size was seen, which works because a size that was read has a
// width of at least 2.
bool apply_size(std::string_view value, CaptureRequest& request, std::string& error) {
  if (request.size.given()) {
    error = "--size is given twice";
    return false;
  }
  return parse_picture_size(value, request.size, error);
}

// "N" or "N.NNN" frames a second, in thousandths, from kSlowestFps to kFastestFps.
constexpr std::uint64_t kSlowestFps = 1'000, kFastestFps = 1'000'000;

// Converts without floating point: "29.97" gives hertz 29 and thousandths 97, scaled to 970, so
// 29970. The bounds are tested on the sum, so "0.5" (500) and "1000.5" (1000500) are both refused.
// `millihertz` is written even when the result is out of range.
bool parse_fps(std::string_view text, std::uint64_t& millihertz) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  // "60." is refused for its empty fraction, and a fourth decimal is refused rather than rounded.
  if (point != std::string_view::npos && (fraction.empty() || fraction.size() > 3)) return false;
  std::uint64_t hertz = 0, thousandths = 0;
  if (parse_number(whole, kFastestFps / 1000, hertz) != NumberRead::kNumber) return false;
  if (!fraction.empty() && parse_number(fraction, 999, thousandths) != NumberRead::kNumber) return false;
  // Scales by the digits written, not by the value, so leading zeros count: "05" reads as 5 and
  // becomes 50, while "5" becomes 500.
  for (std::size_t digits = fraction.size(); digits < 3; ++digits) thousandths *= 10;
  millihertz = hertz * 1000 + thousandths;
  return millihertz >= kSlowestFps && millihertz <= kFastestFps;
}

bool apply_fps(std::string_view value, CaptureRequest& request, std::string& error) {
  if (request.fps_millihertz != 0) {
    error = "--fps is given twice";
    return false;
  }
  if (!parse_fps(value, request.fps_millihertz)) {
    // parse_fps may have stored a rate outside the range; 0 has to keep meaning that --fps was not
    // given.
    request.fps_millihertz = 0;
    error = "frame rate " + quoted(value) +
            " is not a number of frames a second from 1 to 1000 (as in 60 or 29.97)";
    return false;
  }
  return true;
}

// Unlike the options with a value, this flag may be repeated: setting it again changes nothing.
bool apply_every_frame(std::string_view, CaptureRequest& request, std::string&) {
  request.every_frame = true;
  return true;
}

// Names are matched exactly, in lower case. quality_given is needed besides the value because
// kShare is both the default and a choice, so the value alone cannot show a repeat or an option
// that does not fit the format.
bool apply_quality(std::string_view value, CaptureRequest& request, std::string& error) {
  constexpr struct {
    const char* name;
    Quality quality;
  } kQualities[] = {{"best", Quality::kBest}, {"share", Quality::kShare}, {"small", Quality::kSmall}};
  if (request.quality_given) {
    error = "--quality is given twice";
    return false;
  }
  for (const auto& choice : kQualities) {
    if (value == choice.name) {
      request.quality = choice.quality;
      request.quality_given = true;
      return true;
    }
  }
  error = "quality " + quoted(value) + " is not best, share or small";
  return false;
}

// find_option returns the first row that matches. The last column is shown in the message for a
// missing value, so it reads as a hint to the user.
constexpr CommandOption kOptions[] = {
    {"--help", 'h', Action::kHelp, nullptr, nullptr},
    {"--version", 0, Action::kVersion, nullptr, nullptr},
    {"--size", 0, Action::kCapture, apply_size, "WIDTHxHEIGHT, as in --size 1280x960"},
    {"--fps", 0, Action::kCapture, apply_fps, "frames a second, as in --fps 60"},
    {"--every-frame", 0, Action::kCapture, apply_every_frame, nullptr},
    {"--quality", 0, Action::kCapture, apply_quality, "best, share or small"},
};

// An argument is an option when it starts with "--" or with '-' and a letter: "-", "-1" and
// "-5-3" stay frame numbers (and are refused as such). "--" ends the options.
bool looks_like_option(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-') return false;
  return argument[1] == '-' || (argument[1] >= 'a' && argument[1] <= 'z') ||
         (argument[1] >= 'A' && argument[1] <= 'Z');
}

// Finds the row for "--name", "-h" or "--name=VALUE". For "--size=640x480" `value` becomes
// "640x480"; "--size=" counts as having a value, an empty one. The '=' form is matched only for
// rows with an apply function, so "--help=x" is an unknown option. "--every-frame=1" is found here
// and refused by parse_request.
const CommandOption* find_option(std::string_view argument, std::string_view& value, bool& has_value) {
  has_value = false;
  for (const CommandOption& option : kOptions) {
    const std::string_view name = option.long_name;
    if (argument == name || (option.short_name != 0 && argument.size() == 2 && argument[1] == option.short_name)) {
      return &option;
    }
    // The length is compared first, so that argument[name.size()] stays inside the argument.
    if (option.apply != nullptr && argument.size() > name.size() && argument.substr(0, name.size()) == name &&
        argument[name.size()] == '=') {
      value = argument.substr(name.size() + 1);
      has_value = true;
      return &option;
    }
  }
  return nullptr;
}

// The largest pictures each encoder takes.
constexpr int kLargestWebpSide = 16383;
// With a 32-bit int this is 268435455. A 16256x16256 picture pads to 16384x16384 = 268435456 and
// is refused; 16255 would fit but is odd, which leaves 16254 as the largest square.
constexpr std::uint64_t kLargestPaddedVideoArea = std::numeric_limits<int>::max() / 8;

// What --size asks of each format, and the default video size.
bool check_size(CaptureRequest& request, std::string& error) {
  // Read before the video default is filled in, so it tells what the user asked for.
  const bool given = request.size.given();
  if (given && request.format == Format::kPgm) {
    error = "--size does not apply to .pgm, which holds the raw light values";
    return false;
  }
  // A size that was not given is 0x0 and passes. kLargestPictureSide is one more than WebP's
  // limit, so only a side of 16384 is caught here.
  if (request.format == Format::kWebp &&
      (request.size.width > kLargestWebpSide || request.size.height > kLargestWebpSide)) {
    error = std::string("WebP pictures are at most ") + std::to_string(kLargestWebpSide) + " pixels " +
            (request.size.width > kLargestWebpSide ? "wide" : "high");
    return false;
  }
  if (!is_video(request.format)) return true;
  // Stored in the request because picture_of looks only at the size: a video left at 0x0 would be
  // answered with kFrame instead of kScaled.
  if (!given) request.size = kDefaultVideoSize;
  // FFmpeg's encoders refuse a picture whose area, with a margin of 128 on each side, reaches INT_MAX / 8.
  const std::uint64_t padded_area = (request.size.width + 128ull) * (request.size.height + 128ull);
  // The 128ull in the sum makes the product 64 bits wide, so it cannot overflow int at sizes near
  // the limit.
  if (padded_area >= kLargestPaddedVideoArea) {
    error = "video pictures are smaller: (W+128) x (H+128) must stay below " +
            std::to_string(kLargestPaddedVideoArea) + " (16254x16254 is the largest square), not " +
            std::to_string(request.size.width) + "x" + std::to_string(request.size.height);
    return false;
  }
  if (request.size.width % 2 != 0 || request.size.height % 2 != 0) {
    error = "a video's size must be even on both sides, not " + std::to_string(request.size.width) + "x" +
            std::to_string(request.size.height);
    return false;
  }
  return true;
}

// What --fps, --every-frame and --quality ask of each format.
bool check_pace(const CaptureRequest& request, std::string& error) {
  // Everything but the two still formats is an animation, GIF included.
  const bool animation = request.format != Format::kPgm && request.format != Format::kPng;
  const char* pace_option = request.fps_millihertz != 0 ? "--fps"
                            : request.every_frame       ? "--every-frame"
                                                        : nullptr;
  if (pace_option != nullptr && !animation) {
    error = std::string(pace_option) + " is for animations: .gif, .webp, .mp4 or .webm";
    return false;
  }
  if (request.fps_millihertz != 0 && request.every_frame) {
    error = "--fps and --every-frame cannot be combined";
    return false;
  }
  // A rate of 0, meaning not given, passes. Two hundredths a frame are 100 / 2 = 50 frames a
  // second. --every-frame is let through, and playback_rates gives it rates of its own for GIF;
  // for the other animations it picks the same rates as giving neither option.
  if (request.format == Format::kGif && request.fps_millihertz > kFastestGifMillihertz) {
    error =
        "a GIF shows at most 50 frames a second (its delays are whole hundredths, 2 the shortest "
        "browsers honour); --every-frame shows every frame at 71% speed";
    return false;
  }
  if (request.quality_given && !needs_encoder_plugin(request.format)) {
    error = "--quality is for .webp, .mp4 and .webm; .pgm, .png and .gif are always exact";
    return false;
  }
  return true;
}

// WebP frame times are whole milliseconds in an int.
bool check_length(const CaptureRequest& request, std::string& error) {
  // This is one less than the number of frames, since both ends are included. Hence the >= below:
  // a range of exactly kLongestWebpFrames frames gives kLongestWebpFrames - 1 and passes.
  const std::uint64_t frames = static_cast<std::uint64_t>(request.last) -
                               static_cast<std::uint64_t>(request.first);
  if (request.format == Format::kWebp && frames >= kLongestWebpFrames) {
    error = "a .webp animation holds at most " + std::to_string(kLongestWebpFrames) + " frames";
    return false;
  }
  return true;
}

}  // namespace

// Reads options while walking argv, then the three positional arguments, then checks the whole. On
// failure `request` may be partly filled and should not be used. After --help or --version it is
// not a complete request either, only `action` counts.
bool parse_request(int argc, const char* const* argv, Action& action, CaptureRequest& request,
                   std::string& error) {
  std::vector<std::string_view> positional;
  action = Action::kCapture;
  const CommandOption* standing_alone = nullptr;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // After "--" an argument that starts with a dash is positional too, which allows an output
    // such as "-x.png".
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
    // Remembered rather than returned at once, so a later unknown option or bad value is still
    // reported.
    if (option->action != Action::kCapture) {
      if (standing_alone != nullptr && standing_alone != option) {
        error = std::string(standing_alone->long_name) + " and " + option->long_name + " cannot be combined";
        return false;
      }
      standing_alone = option;
      continue;
    }
    if (has_value && option->value_name == nullptr) {
      error = std::string(option->long_name) + " takes no value";
      return false;
    }
    if (option->value_name != nullptr) {
      if (!has_value) {
        if (i + 1 == argc) {
          error = std::string(option->long_name) + " needs a value (" + option->value_name + ")";
          return false;
        }
        // The next argument is taken whatever it looks like: in "--size --fps" the value is
        // "--fps", which apply_size refuses.
        value = argv[++i];
      }
    }
    if (!option->apply(value, request, error)) return false;
  }
  if (standing_alone != nullptr) {
    // Exactly one argument may follow the program name, so "--help --help" is refused here
    // although the loop lets it pass.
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
  // && stops at the first refusal, so `error` holds one reason. check_size comes after
  // parse_format because the default video size depends on the format.
  return parse_program(positional[0], request, error) && parse_frames(positional[1], request, error) &&
         parse_format(positional[2], request, error) && check_size(request, error) && check_pace(request, error) &&
         check_length(request, error);
}
