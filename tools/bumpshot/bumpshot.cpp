#include "tools/bumpshot/bumpshot.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "core/display_port.h"
#include "core/effect.h"
#include "host/memory/memory_host.h"
#include "host/system/atomic_file.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpxy/bumpxy.h"
#include "tools/bumpshot/image_files.h"

namespace {

constexpr char kUsage[] =
    "usage: bumpshot PROGRAM FRAME OUTPUT\n"
    "       bumpshot PROGRAM FIRST-LAST OUTPUT.gif\n"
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
    "                .gif  animation looping for ever, 2/100 s per frame, palette as in .png\n"
    "\n"
    "The file appears only once it is complete; a file of that name is replaced.\n"
    "\n"
    "Exit codes: 0 written; 2 bad arguments or an output that cannot be written; 203 no memory\n"
    "for a map; 255 no floating-point unit (the variable 87 set, not starting with Y or y).\n"
    "\n"
    "Examples:\n"
    "  bumpshot bumpxy 0 first.png\n"
    "  bumpshot bumpsoft 0-149 soft.gif\n";

constexpr const EffectProgram* kPrograms[] = {&bumpxy::program, &bumpdiag::program, &bumpsoft::program};

enum class Format { kPgm, kPng, kGif };

struct CaptureRequest {
  const EffectProgram* program;
  std::int64_t first, last;  // frames, both included
  Format format;
  std::string output;
};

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
  } else {
    error = "output " + quoted(path) + " must end in .pgm, .png or .gif";
    return false;
  }
  if (request.format != Format::kGif && request.first != request.last) {
    error = "a frame range needs a .gif output, not " + quoted(path);
    return false;
  }
  request.output = path;
  return true;
}

bool parse_request(int argc, const char* const* argv, CaptureRequest& request, std::string& error) {
  if (argc != 4) {
    error = "expected PROGRAM FRAME OUTPUT, got " + std::to_string(argc - 1) +
            " argument" + (argc == 2 ? "" : "s") + " (bumpshot --help shows the usage)";
    return false;
  }
  return parse_program(argv[1], request, error) && parse_frames(argv[2], request, error) &&
         parse_format(argv[3], request, error);
}

// The program's own start-up, as in the window, then its frames.
bool capture(const CaptureRequest& request, std::FILE* stream) {
  const EffectProgram& program = *request.program;
  start_effect(program);
  for (std::int64_t i = 0; i < request.first; ++i) program.skip_frame();
  const ImagePalette palette = expand_palette(memory_host::palette());
  const auto draw_next = [&program]() -> const FrameBuffer& {
    program.frame(frame_buffer());
    return memory_host::screen();
  };
  if (request.format == Format::kPgm) return write_pgm(stream, draw_next());
  if (request.format == Format::kPng) return write_png(stream, draw_next(), palette);
  const std::uint64_t frame_count =
      static_cast<std::uint64_t>(request.last) - static_cast<std::uint64_t>(request.first) + 1;
  return write_gif(stream, palette, frame_count, draw_next);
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
  try {
    errno = 0;
    encoded = capture(request, output.stream);
  } catch (const memory_host::Terminated& ended) {
    discard_output(output);  // the program has said why on standard output, as it does on screen
    return ended.code;
  }
  if (!encoded) {
    const int error_number = errno != 0 ? errno : EIO;
    discard_output(output);
    return fail("cannot write " + quoted(request.output) + ": " + std::strerror(error_number));
  }
  if (!commit_output(output, error)) return fail(error);
  return 0;
}
