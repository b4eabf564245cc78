// bumpshot as a user meets it: the real binary run as a subprocess, its files read back with
// libpng and giflib and compared pixel for pixel with the same frames drawn on the memory host
// in this process. The map failure runs in-process, where the allocator can be made to fail.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <gif_lib.h>
#include <png.h>
#include <webp/demux.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/light_spot.h"
#include "core/display_port.h"
#include "host/memory/memory_host.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpxy/bumpxy.h"
#include "tests/effect_harness.h"
#include "tools/bumpshot/bumpshot.h"
#include "tools/bumpshot/image_files.h"
#include "tools/bumpshot/scaled_picture.h"

namespace fs = std::filesystem;

namespace {

using Frame = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

// Looks a program up by the name it carries itself, so the tests use the same spelling as the
// command line. The reference is to a global object and stays valid. An unknown name throws, which
// GoogleTest reports as a failure of the calling test.
const EffectProgram& program_named(const std::string& name) {
  for (const EffectProgram* program : {&bumpxy::program, &bumpdiag::program, &bumpsoft::program}) {
    if (name == program->name) return *program;
  }
  throw std::invalid_argument(name);
}

// The frames first..last as the memory host draws them.
std::vector<Frame> reference_frames(const std::string& name, long first, long last) {
  // Drawing happens in this process, on state shared by every test that uses the memory host.
  // start_in_memory therefore comes first on each call, so that nothing left by an earlier test or
  // an earlier range reaches these frames.
  const EffectProgram& program = program_named(name);
  start_in_memory(program);
  draw_frame(program, first);
  std::vector<Frame> frames;
  // The screen is copied before the end is tested and before the next step, so `first` equal to
  // `last` gives one frame, and 0 to 3 gives four copies with three steps between them. The loop
  // ends on equality alone: `last` must not be smaller than `first`.
  for (long frame = first;; ++frame) {
    frames.emplace_back(memory_host::screen(), memory_host::screen() + kScreenPixels);
    if (frame == last) break;
    program.frame(frame_buffer());
  }
  return frames;
}

// The ramp as the DAC holds it after load_ramp, widened to 8 bits; black past entry 189.
Rgb expected_colour(int index) {
  if (index >= kRampEntries) return {0, 0, 0};
  const RampColour c = ramp_colour(index);
  // The DAC value has 6 bits. Its top two bits are repeated at the bottom, so that full scale
  // stays full scale: 63 becomes 252 | 3 = 255, where a plain shift would stop at 252. In the same
  // way 19 becomes 76 | 1 = 77.
  const auto widen = [](int v) { return (v << 2) | (v >> 4); };
  return {widen(c.red), widen(c.green), widen(c.blue)};
}

// Reads in binary, byte for byte. A file that does not exist gives an empty string and no error;
// finish() relies on this when a launch sends standard output somewhere other than the log file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder per test, removed with everything in it.
struct Scratch {
  fs::path dir;
  Scratch() {
    // mkdtemp replaces the six X's in place, so it needs a writable string of its own. The unique
    // name lets several Scratch folders exist side by side in one test.
    std::string name = (fs::path(testing::TempDir()) / "bumpshot.XXXXXX").string();
    dir = mkdtemp(name.data());
  }
  ~Scratch() { fs::remove_all(dir); }
  // The names directly inside the folder, without their paths. A set makes the comparison
  // independent of the order the directory lists them in, and a temporary file left behind shows
  // up as an extra name.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }
};

// What is left of a finished child. A test can tell an exit code from a death by signal by the
// sign alone, since exit codes are 0 to 255.
struct ProcessResult {
  int exit_code;  // -signal when the process was killed by a signal
  std::string out, err;
};

// How the child starts, beyond its arguments and environment.
struct Launch {
  std::vector<std::pair<std::string, std::string>> environment;
  // The usual umask, under which a file created with 0666 ends up as 0644.
  mode_t mask = 022;
  bool named_temporary = false;        // the shim takes unnamed files away
  std::vector<int> ignored_signals;    // ignored as nohup or a script's background job leaves them
  // Both limits are set as soft and hard limit at once, so an unprivileged child cannot raise them
  // again. Infinity leaves the child unlimited.
  rlim_t file_size_limit = RLIM_INFINITY;
  rlim_t address_space_limit = RLIM_INFINITY;
  bool stdout_closed_pipe = false;     // a pipe whose reader has already gone
  std::string stdout_path;             // instead of the log file, e.g. /dev/full
};

// Starts the real bumpshot with `args`; its standard output and error go to files in `logs`.
pid_t start_bumpshot(const std::vector<std::string>& args, const fs::path& logs, const Launch& launch = {}) {
  const std::string out = launch.stdout_path.empty() ? (logs / "stdout").string() : launch.stdout_path;
  const std::string err = (logs / "stderr").string();
  // The argument array is complete before fork, so the child has nothing to allocate for it. Its
  // pointers lead into `args`, which outlives the exec. The const_casts only satisfy execv's
  // signature, which takes pointers to non-const characters but does not write through them.
  std::vector<char*> argv{const_cast<char*>(BUMPSHOT_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int closed_pipe[2] = {-1, -1};
  // The read end is closed before fork, so neither process holds a reader and the child's first
  // write to the pipe fails with EPIPE or raises SIGPIPE. Closing it later would leave a moment in
  // which a write could still succeed.
  if (launch.stdout_closed_pipe && pipe(closed_pipe) == 0) close(closed_pipe[0]);
  const pid_t child = fork();
  if (child == 0) {
    const int out_fd = launch.stdout_closed_pipe ? closed_pipe[1] : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // The variable named 87 decides whether the programs start at all, so a value from the
    // tester's own shell must not leak in. Both variables are removed before the launch's own
    // settings are applied; the other way round, the coprocessor cases would lose theirs.
    unsetenv("87");
    unsetenv("LD_PRELOAD");
    for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
#ifdef NO_UNNAMED_FILES_SHIM
    // Set after the variable was cleared above, so the shim is loaded for this launch and not for
    // the ones that want unnamed files.
    if (launch.named_temporary) setenv("LD_PRELOAD", NO_UNNAMED_FILES_SHIM, 1);
#endif
    // An ignored signal stays ignored across execv, while a handler is reset to the default.
    // Setting SIG_IGN here is thus enough to make bumpshot start as it would under nohup.
    for (int signal_number : launch.ignored_signals) signal(signal_number, SIG_IGN);
    // The test runner may itself have been started with SIGPIPE ignored, and the child would
    // inherit that. This comes after the loop, so SIGPIPE listed in `ignored_signals` would have
    // no effect.
    signal(SIGPIPE, SIG_DFL);
    const rlimit file_size{launch.file_size_limit, launch.file_size_limit};
    // The limits come after the log files are open and just before execv, so they weigh on the new
    // program rather than on the preparation. The address-space limit already counts while the
    // loader maps the shared libraries, which is why a very small one ends in exit code 127.
    setrlimit(RLIMIT_FSIZE, &file_size);
    const rlimit address_space{launch.address_space_limit, launch.address_space_limit};
    setrlimit(RLIMIT_AS, &address_space);
    umask(launch.mask);
    execv(argv[0], argv.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process, which would otherwise run or be printed twice. 127 is also what a shell
    // reports for a command it cannot start.
    _exit(127);
  }
  // The child has its own copy of the write end. Without this close each closed-pipe launch would
  // leave a descriptor open in the test process.
  if (closed_pipe[1] >= 0) close(closed_pipe[1]);
  return child;
}

// Waits for the child and turns its status into one number: exit code 2 gives 2, death by SIGKILL
// gives -9. It also reaps the child, so it must be called once for each start_bumpshot. The logs
// are read after the wait, when nothing is being written to them any more.
ProcessResult finish(pid_t child, const fs::path& logs) {
  int status = 0;
  waitpid(child, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return {code, read_file(logs / "stdout"), read_file(logs / "stderr")};
}

// Runs bumpshot to its end. The logs get a folder of their own, so they are not counted among the
// entries of the folder the output goes to. The result holds copies of the texts, so that folder
// can vanish on return.
ProcessResult bumpshot(const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& environment = {}, mode_t mask = 022) {
  Scratch logs;
  Launch launch;
  launch.environment = environment;
  launch.mask = mask;
  return finish(start_bumpshot(args, logs.dir, launch), logs.dir);
}

// The same for tests that need more than an environment and a umask. Tests that must act while the
// child is still running call start_bumpshot and finish themselves.
ProcessResult launch_bumpshot(const std::vector<std::string>& args, const Launch& launch) {
  Scratch logs;
  return finish(start_bumpshot(args, logs.dir, launch), logs.dir);
}

// The two ways the output is made: an unnamed file, and the named temporary where the file
// system has no unnamed files. The second needs the shim, which sanitizer builds lack.
struct TemporaryKind {
  const char* name;
  bool named;
};
const TemporaryKind kTemporaryKinds[] = {{"unnamed file", false}, {"named temporary", true}};

// With the shim compiled in, both kinds can be tried. Without it there is no way to take unnamed
// files away from the child, so the tests that loop over the kinds skip the named one.
bool kind_available(const TemporaryKind& kind) {
#ifdef NO_UNNAMED_FILES_SHIM
  return kind.named || !kind.named;
#else
  return !kind.named;
#endif
}

// True once the child holds a file open in `folder`: it has started writing the output.
bool writing_into(pid_t child, const fs::path& folder) {
  std::error_code error;
  // Linux lists a process's open files as links under /proc. An unnamed file appears there with
  // its folder, a made-up name and a "(deleted)" mark, so matching the folder's prefix finds both
  // kinds of output. If the list cannot be opened, `error` is set and the loop has nothing to
  // visit.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    // A descriptor may be closed between the listing and the reading of its link; that one is
    // skipped. The added slash keeps a neighbouring folder whose name merely begins the same from
    // matching.
    if (!error && target.string().rfind(folder.string() + "/", 0) == 0) return true;
  }
  return false;
}

// Polls 1000 times with 10 ms between, so it gives up after a little more than 10 seconds. A false
// result leaves the child as it is, running or ended, and the caller still has to end and reap it.
bool wait_until_writing(pid_t child, const fs::path& folder) {
  for (int i = 0; i < 1000; ++i) {
    if (writing_into(child, folder)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// ---- PNG and GIF read back ----

struct PngImage {
  // The image as stored, without conversion: `indices` holds one palette index per byte, row after
  // row with no padding, so it can be compared directly with a Frame.
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  std::vector<Rgb> palette;
  Frame indices;
};

// Reads through libpng's low-level interface, because the tests want the stored palette and
// indices, which a conversion to RGB would hide. It returns false for a file that cannot be opened
// or read.
bool decode_png(const fs::path& path, PngImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then returns nonzero. It has to
  // stand before the first reading call, and this branch frees what the normal path frees at the
  // end. The null handlers passed above leave libpng's default error reporting in place.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.bit_depth = png_get_bit_depth(png, info);
  image.colour_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  for (int i = 0; i < count; ++i) image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  // One byte per pixel fits because the expected files have 8-bit palette indices and no
  // transformation is asked for. png_read_row writes a whole stored row at the given address, so a
  // format with more bytes per pixel would not fit this buffer.
  image.indices.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (int y = 0; y < image.height; ++y) png_read_row(png, &image.indices[y * image.width], nullptr);
  // Reading on to the end chunk makes a file that was cut off after its last pixel row fail as
  // well.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

// Lets unique_ptr own the decoder. DGifCloseFile also frees the saved images and the colour map,
// so nothing taken from a Gif may be used after it is gone.
struct GifClose {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using Gif = std::unique_ptr<GifFileType, GifClose>;

Gif decode_gif(const fs::path& path) {
  int error = 0;
  Gif gif(DGifOpenFileName(path.c_str(), &error));
  // DGifSlurp reads the whole file into SavedImages, extension blocks included. A file that opens
  // but does not read to its end is closed here, so callers have one thing to check: a null Gif.
  if (gif && DGifSlurp(gif.get()) != GIF_OK) gif.reset();
  return gif;
}

// The loop extensions among a frame's extension blocks: the count they give, one per extension.
std::vector<int> loop_counts(const SavedImage& image) {
  std::vector<int> counts;
  // giflib stores an application extension as two blocks, the name and then its data, so each step
  // looks at a pair and the last block cannot begin one. An image with fewer than two blocks gives
  // an empty list.
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& name = image.ExtensionBlocks[i];
    const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
    if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
        std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
        data.ByteCount == 3 && data.Bytes[0] == 1) {
      // The count is stored low byte first after the leading 1. Bytes 1, 0, 0 give 0, which means
      // loop for ever; bytes 1, 5, 1 would give 5 + 256 = 261.
      counts.push_back(data.Bytes[1] | (data.Bytes[2] << 8));
    }
  }
  return counts;
}

// ---- single frames ----

struct FrameCase {
  const char* program;
  long frame;
};

// The still-image cases cover all three programs, the very first frame, and one a million frames
// in, which bumpshot has to reach by seeking.
const FrameCase kFrameCases[] = {{"bumpxy", 0}, {"bumpxy", 1000000}, {"bumpdiag", 3}, {"bumpsoft", 29}};

// Captures one frame into the scratch folder, expecting a quiet success and nothing else left.
bool capture_frame(const Scratch& scratch, const FrameCase& c, const std::string& file) {
  // The checks here are EXPECTs because GoogleTest's ASSERTs need a function returning void. The
  // exit status is returned instead, so that the caller can assert on it and stop before reading a
  // file that may not exist.
  const ProcessResult run = bumpshot({c.program, std::to_string(c.frame), scratch.dir / file});
  EXPECT_EQ(run.out, "") << c.program << " " << c.frame;
  EXPECT_EQ(run.err, "") << c.program << " " << c.frame;
  EXPECT_EQ(scratch.entries(), std::set<std::string>{file}) << c.program << " " << c.frame;
  return run.exit_code == 0;
}

TEST(Bumpshot, PgmHoldsTheRawLightValuesOfTheFrame) {
  for (const FrameCase& c : kFrameCases) {
    Scratch scratch;
    ASSERT_TRUE(capture_frame(scratch, c, "frame.pgm"));
    const std::string bytes = read_file(scratch.dir / "frame.pgm");
    const std::string header = "P5\n320 200\n255\n";
    // The header is 3 + 8 + 4 = 15 bytes, so the file must have 64015. The size has to be asserted
    // first, because the comparison below reads a full screen of bytes behind the header.
    ASSERT_EQ(bytes.size(), header.size() + kScreenPixels) << c.program << " " << c.frame;
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    const Frame expected = reference_frames(c.program, c.frame, c.frame)[0];
    // The bytes of a std::string are char, which may be signed; the cast makes light values of 128
    // and above compare as the unsigned values they are.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           reinterpret_cast<const std::uint8_t*>(bytes.data() + header.size())))
        << c.program << " frame " << c.frame;
  }
}

TEST(Bumpshot, PngDecodesToTheFrameIndicesWithTheRampPalette) {
  for (const FrameCase& c : kFrameCases) {
    Scratch scratch;
    ASSERT_TRUE(capture_frame(scratch, c, "frame.png"));
    PngImage image;
    ASSERT_TRUE(decode_png(scratch.dir / "frame.png", image)) << c.program << " " << c.frame;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.bit_depth, 8);
    EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
    // This is asserted because the loop below indexes all 256 entries. The palette must be full
    // length although the ramp ends at entry 189.
    ASSERT_EQ(image.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(image.palette[i], expected_colour(i)) << "entry " << i;
    EXPECT_EQ(image.indices, reference_frames(c.program, c.frame, c.frame)[0]) << c.program << " " << c.frame;
  }
}

TEST(Bumpshot, PaletteIsTheRampWidenedToEightBits) {
  Scratch scratch;
  ASSERT_EQ(bumpshot({"bumpsoft", "0", scratch.dir / "f.png"}).exit_code, 0);
  PngImage image;
  ASSERT_TRUE(decode_png(scratch.dir / "f.png", image));
  // Fixed numbers, independent of expected_colour, which takes its values from the program's own
  // ramp code and would follow an error there. They pin both ends of the ramp: 63 is still black,
  // 64 has the smallest blue step (1 widened to 4), 189 is the brightest and 190 is black again.
  const std::pair<int, Rgb> entries[] = {
      {0, {0, 0, 0}},     {63, {0, 0, 0}},         {64, {0, 0, 4}},         {100, {36, 48, 77}},
      {189, {125, 170, 255}}, {190, {0, 0, 0}},    {255, {0, 0, 0}}};
  for (const auto& [index, rgb] : entries) EXPECT_EQ(image.palette.at(index), rgb) << "entry " << index;
}

// ---- animations ----

// The frames a viewer shows: each image painted over the last (nothing is disposed), its
// transparent pixels leaving the last one's, then every index seen as its palette colour.
std::vector<std::vector<Rgb>> shown_frames(const GifFileType& gif) {
  // The canvas keeps indices across images, which is what "nothing is disposed" means here: each
  // image alters its own rectangle and the rest carries over to the next picture.
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif.SWidth) * gif.SHeight, 0);
  std::vector<std::vector<Rgb>> shown;
  for (int i = 0; i < gif.ImageCount; ++i) {
    const SavedImage& image = gif.SavedImages[i];
    GraphicsControlBlock control{};
    // giflib wants a non-const pointer for a call that only reads. For an image without a
    // transparent colour it stores -1, which no index equals, so every pixel of that image is
    // painted.
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), i, &control);
    const GifImageDesc& at = image.ImageDesc;
    for (int y = 0; y < at.Height; ++y) {
      for (int x = 0; x < at.Width; ++x) {
        // RasterBits has the image's own width, the canvas the screen's, so the two need separate
        // row strides. A 1x1 image at left 45, top 123 on a 320-wide screen lands on canvas entry
        // 123 * 320 + 45 = 39405.
        const int index = image.RasterBits[y * at.Width + x];
        if (index != control.TransparentColor) canvas[(at.Top + y) * gif.SWidth + at.Left + x] = index;
      }
    }
    // The pictures are compared as colours, not indices, because several palette entries share one
    // colour and a viewer cannot tell them apart. A writer may therefore store a different index
    // of the same colour and still be exact.
    std::vector<Rgb> colours;
    for (const std::uint8_t index : canvas) {
      const GifColorType& c = gif.SColorMap->Colors[index];
      colours.push_back({c.Red, c.Green, c.Blue});
    }
    shown.push_back(std::move(colours));
  }
  return shown;
}

// Puts a reference frame into the form shown_frames returns, so the two can be compared directly.
std::vector<Rgb> frame_colours(const Frame& frame) {
  std::vector<Rgb> colours;
  for (const std::uint8_t index : frame) colours.push_back(expected_colour(index));
  return colours;
}

TEST(Bumpshot, GifShowsEveryFrameOfTheRangeExactlyLoopingWithTwoHundredthsDelay) {
  struct Case {
    const char* program;
    const char* frames;
    long first, last;
  };
  // Besides ranges of several lengths, a lone frame number and a range whose ends are equal are
  // both tried; each must give a GIF with exactly one image.
  const Case cases[] = {{"bumpxy", "0-3", 0, 3}, {"bumpdiag", "40-52", 40, 52}, {"bumpsoft", "7", 7, 7},
                        {"bumpsoft", "100-100", 100, 100}, {"bumpsoft", "0-149", 0, 149}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " " + c.frames;
    Scratch scratch;
    const fs::path output = scratch.dir / "clip.gif";
    const ProcessResult run = bumpshot({c.program, c.frames, output});
    ASSERT_EQ(run.exit_code, 0) << what << ": " << run.err;
    // The later version of the format is needed for the delay, transparency and loop extensions
    // checked below.
    EXPECT_EQ(read_file(output).substr(0, 6), "GIF89a") << what;
    Gif gif = decode_gif(output);
    ASSERT_TRUE(gif) << what;
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    for (int i = 0; i < 256; ++i) {
      const GifColorType& colour = gif->SColorMap->Colors[i];
      // The extra parentheses keep the commas inside the braces from being taken as separators of
      // the macro's arguments. The same device appears wherever an array is built inside an
      // EXPECT.
      EXPECT_EQ((Rgb{colour.Red, colour.Green, colour.Blue}), expected_colour(i)) << what << " entry " << i;
    }
    const std::vector<Frame> expected = reference_frames(c.program, c.first, c.last);
    ASSERT_EQ(gif->ImageCount, static_cast<int>(expected.size())) << what;
    // The loop extension belongs to the first image alone: one extension with count 0 here, and
    // none on the later images below.
    EXPECT_EQ(loop_counts(gif->SavedImages[0]), std::vector<int>{0}) << what << ": loops for ever";
    for (int i = 0; i < gif->ImageCount; ++i) {
      const GifImageDesc& at = gif->SavedImages[i].ImageDesc;
      // The first image has nothing under it, so it must cover the whole screen and, further down,
      // have no transparent colour. Later images may be any non-empty rectangle inside the screen.
      if (i == 0) {
        EXPECT_EQ((std::array{at.Left, at.Top, at.Width, at.Height}), (std::array{0, 0, 320, 200})) << what;
      } else {
        EXPECT_TRUE(loop_counts(gif->SavedImages[i]).empty()) << what << " image " << i;
      }
      EXPECT_TRUE(at.Left >= 0 && at.Top >= 0 && at.Width > 0 && at.Height > 0 && at.Left + at.Width <= 320 &&
                  at.Top + at.Height <= 200) << what << " image " << i << " lies inside the screen";
      EXPECT_FALSE(at.Interlace);
      EXPECT_EQ(at.ColorMap, nullptr) << "frames use the global palette";
      GraphicsControlBlock control{};
      ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &control), GIF_OK) << what << " image " << i;
      // GIF counts delays in hundredths of a second, so 2 means 20 ms, or 50 frames a second, in
      // contrast to the 70.086 of the WebP and video outputs.
      EXPECT_EQ(control.DelayTime, 2) << what << " image " << i;
      // shown_frames takes for granted that nothing is disposed, so this check is what makes its
      // pictures valid ones.
      EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << what << " image " << i;
      if (i == 0) { EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR); }
    }
    const std::vector<std::vector<Rgb>> shown = shown_frames(*gif);
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(shown[i], frame_colours(expected[i])) << what << " frame " << c.first + i;
  }
}

// write_gif on made-up frames that reach its corners: an unchanged frame, a change of one
// pixel, frames that use all 256 indices (no index left to be transparent), palette entries
// of the same colour.
TEST(Bumpshot, GifWriterKeepsEveryFrameExact) {
  ImagePalette palette{};
  for (int i = 0; i < 256; ++i) {
    // Entries 64 and up all differ in red, while the first 64 share one colour. A change between
    // two of those 64 is a change of index that no viewer can see.
    palette[3 * i] = static_cast<std::uint8_t>(i < 64 ? 0 : i);  // 0..63 all black, as the ramp's
    palette[3 * i + 1] = static_cast<std::uint8_t>(i < 64 ? 0 : 255 - i);
    palette[3 * i + 2] = static_cast<std::uint8_t>(i < 64 ? 0 : i / 2);
  }
  // Makes a frame from a function of column and row, with the buffer filled row by row: entry 321
  // is column 1 of row 1.
  const auto make = [](auto pixel) {
    Frame frame(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i) frame[i] = static_cast<std::uint8_t>(pixel(i % 320, i / 320));
    return frame;
  };
  const Frame gradient = make([](int x, int y) { return (x + y) % 256; });
  Frame one_pixel = gradient;
  // At column 45, row 123 the gradient holds 168; flipping the top bit gives 40, which is one of
  // the black entries. One pixel thus really changes its visible colour.
  one_pixel[123 * 320 + 45] ^= 0x80;
  // Every pixel differs from the gradient and every index occurs, so the writer can neither leave
  // pixels out nor find a spare index.
  const Frame shifted = make([](int x, int y) { return (x + y + 1) % 256; });
  // Differs from the gradient in the 20x10 block at the lower right alone, 200 pixels in all,
  // while the frame as a whole still uses all 256 indices.
  const Frame corner = make([](int x, int y) { return x >= 300 && y >= 190 ? 200 : (x + y) % 256; });
  const Frame blacks = make([](int x, int y) { return (x * 7 + y) % 64; });
  // The left half keeps the indices of `blacks` and the right half lights up with 100 to 149, so
  // going there and back changes one half of the picture.
  const Frame lit = make([](int x, int y) { return x < 160 ? (x * 7 + y) % 64 : 100 + y % 50; });
  // Each sequence returns to its starting frame, so a pixel wrongly left over from the middle
  // shows up in the last picture. The order matters: the check at the end of the loop names the
  // second sequence by its index.
  const std::vector<std::vector<Frame>> sequences = {
      {gradient, gradient, gradient}, {gradient, one_pixel, gradient}, {gradient, shifted, gradient},
      {gradient, corner, corner, gradient}, {blacks, lit, blacks}};
  for (std::size_t s = 0; s < sequences.size(); ++s) {
    const std::vector<Frame>& frames = sequences[s];
    Scratch scratch;
    const fs::path path = scratch.dir / "made.gif";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::size_t next = 0;
    // write_gif pulls its frames one by one through the callback, which hands out pointers into
    // `frames` and moves on. The frame count passed beside it is what stops it from asking beyond
    // the end.
    const bool written = write_gif(file, palette, 320, 200, frames.size(), [&] { return frames[next++].data(); });
    // Closing flushes the buffered bytes, so it has to happen before the file is decoded. It also
    // comes before the assertion, so the file is closed when writing failed.
    std::fclose(file);
    ASSERT_TRUE(written) << "sequence " << s;
    Gif gif = decode_gif(path);
    ASSERT_TRUE(gif) << "sequence " << s;
    ASSERT_EQ(gif->ImageCount, static_cast<int>(frames.size())) << "sequence " << s;
    const std::vector<std::vector<Rgb>> shown = shown_frames(*gif);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      std::vector<Rgb> colours;
      for (const std::uint8_t index : frames[i])
        colours.push_back({palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]});
      EXPECT_EQ(shown[i], colours) << "sequence " << s << " frame " << i;
    }
    // Only the pixel flipped above differs between the first two frames of this sequence, so the
    // second image must shrink to a 1x1 rectangle at that place.
    if (s == 1) {
      const GifImageDesc& at = gif->SavedImages[1].ImageDesc;
      EXPECT_EQ((std::array{at.Left, at.Top, at.Width, at.Height}), (std::array{45, 123, 1, 1}))
          << "only the changed pixel is stored";
    }
  }
}

// ---- bad input ----

TEST(Bumpshot, BadInputExitsWith2OneLineAndNoFile) {
  struct Case {
    std::vector<std::string> args;  // OUTPUT paths are relative to the scratch folder
    const char* says;
  };
  // The expected texts are fragments, enough to tell one refusal from another; the blank after
  // "got 1 argument" pins the singular. Some values sit right on a limit: 9223372036854775808 is
  // 2^63, one more than a signed 64-bit number holds, and 0-150000000 is 150000001 frames, one
  // over the WebP limit. The cases with escape sequences and stray bytes check that the message
  // quotes them in readable form.
  const Case cases[] = {
      {{}, "got 0 arguments"},
      {{"bumpxy"}, "got 1 argument "},
      {{"bumpxy", "0"}, "got 2 arguments"},
      {{"bumpxy", "0", "a.png", "b.png"}, "got 4 arguments"},
      {{"bumpzz", "0", "a.png"}, "unknown program 'bumpzz'"},
      {{"BUMPXY", "0", "a.png"}, "unknown program 'BUMPXY'"},
      {{"", "0", "a.png"}, "unknown program ''"},
      {{"bumpxy", "", "a.png"}, "frame '' is not a non-negative decimal integer"},
      {{"bumpxy", "-1", "a.png"}, "frame '-1' is not"},
      {{"bumpxy", "+1", "a.png"}, "frame '+1' is not"},
      {{"bumpxy", " 1", "a.png"}, "frame ' 1' is not"},
      {{"bumpxy", "1.5", "a.png"}, "frame '1.5' is not"},
      {{"bumpxy", "0x10", "a.png"}, "frame '0x10' is not"},
      {{"bumpxy", "1e3", "a.png"}, "frame '1e3' is not"},
      {{"bumpxy", "9223372036854775808", "a.png"}, "frame '9223372036854775808' is too large"},
      {{"bumpxy", "99999999999999999999999", "a.gif"}, "is too large"},
      {{"bumpxy", "5-3", "a.gif"}, "frame range '5-3' runs backwards"},
      {{"bumpxy", "3-", "a.gif"}, "frame range '3-' has no last frame"},
      {{"bumpxy", "0-", "a.gif"}, "frame range '0-' has no last frame"},
      {{"bumpxy", "-", "a.gif"}, "frame '-' is not"},
      {{"bumpxy", "1-2-3", "a.gif"}, "frame range '1-2-3' has more than two ends"},
      {{"bumpxy", "a-5", "a.gif"}, "frame 'a' is not"},
      {{"bumpxy", "0-99999999999999999999", "a.gif"}, "is too large"},
      {{"bumpxy", "0-1", "a.png"}, "a frame range needs a .gif, .webp, .mp4 or .webm output"},
      {{"bumpxy", "0-1", "a.pgm"}, "a frame range needs a .gif, .webp, .mp4 or .webm output"},
      {{"bumpxy", "0", "a.jpg"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", "a"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", "a."}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", ".png"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", "a.png.bak"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", "a.mkv"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"--size", "640x480", "bumpxy", "0", "a.pgm"}, "--size does not apply to .pgm"},
      {{"--size", "642x481", "bumpxy", "0-1", "a.mp4"}, "a video's size must be even on both sides, not 642x481"},
      {{"--size", "641x480", "bumpxy", "0", "a.webm"}, "a video's size must be even"},
      {{"--size", "640", "bumpxy", "0", "a.png"}, "size '640' is not WIDTHxHEIGHT"},
      {{"--size", "0x0", "bumpxy", "0", "a.png"}, "size '0x0' is not"},
      {{"--size", "1x480", "bumpxy", "0", "a.png"}, "size '1x480' is not"},
      {{"--size", "16385x480", "bumpxy", "0", "a.png"}, "size '16385x480' is not"},
      {{"--size", "-640x480", "bumpxy", "0", "a.png"}, "size '-640x480' is not"},
      {{"--size", "640x480x2", "bumpxy", "0", "a.png"}, "size '640x480x2' is not"},
      {{"--size", "640X480", "bumpxy", "0", "a.png"}, "size '640X480' is not"},
      {{"--size=", "bumpxy", "0", "a.png"}, "size '' is not"},
      {{"--size", "640x480", "--size", "320x240", "bumpxy", "0", "a.png"}, "--size is given twice"},
      {{"bumpxy", "0", "a.png", "--size"}, "--size needs a value (WIDTHxHEIGHT"},
      {{"--size=640x480", "bumpxy", "0-1", "kept.png"}, "a frame range needs a .gif, .webp, .mp4 or .webm output"},
      {{"--size", "640x480", "bumpxy", "0"}, "got 2 arguments"},
      {{"bumpxy", "0-150000000", "a.webp"}, "a .webp animation holds at most 150000000 frames"},
      {{"bumpxy", "0", "missing/a.png"}, "cannot write"},
      {{"bumpxy", "0", "plain.txt/a.png"}, "Not a directory"},
      {{"bumpxy", "0", "folder.png"}, "Is a directory"},
      {{"nothing", "0", "kept.png"}, "unknown program 'nothing'"},
      {{"bumpxy", "0-1", "kept.png"}, "a frame range needs a .gif, .webp, .mp4 or .webm output"},
      {{"-v"}, "unknown option '-v'"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"bumpxy", "0", "a.png", "--quiet"}, "unknown option '--quiet'"},
      {{"--version", "x", "y"}, "--version takes no other arguments"},
      {{"bumpxy", "--help"}, "--help takes no other arguments"},
      {{"--help", "--version"}, "--help and --version cannot be combined"},
      {{"bumpxy", "--", "-h"}, "got 2 arguments"},
      {{"bump\nxy", "0", "a.png"}, "unknown program 'bump\\nxy'"},
      {{"\x1b[2J\x1b]0;title\a", "0", "a.png"}, "unknown program '\\x1b[2J\\x1b]0;title\\x07'"},
      {{"bumpxy", "1\r2", "a.png"}, "frame '1\\r2' is not"},
      {{"bumpxy", "0", "a\tb\xc2\x9b.jpg"}, "a\\tb\\xc2\\x9b.jpg' must end in"},
      {{"bumpxy", "0", "caf\xc3\xa9\xff.jpg"}, "caf\xc3\xa9\\xff.jpg' must end in"},
      {{"bumpxy", "0", "back\\slash.txt"}, "back\\\\slash.txt'"},
      {{"bumpxy", "0", std::string(256, 'n') + ".png"}, "File name too long"},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    // The surroundings that some cases need: a plain file used as if it were a folder, an existing
    // target that must survive a refusal, and a folder with a picture's name. They are made anew
    // for every case, so one case cannot spoil the next.
    std::ofstream(scratch.dir / "plain.txt") << "text";
    std::ofstream(scratch.dir / "kept.png") << "old";
    fs::create_directory(scratch.dir / "folder.png");
    const std::set<std::string> before = scratch.entries();
    std::vector<std::string> args = c.args;
    // Puts the last argument into the scratch folder when there are three or more and it is not a
    // long option. A trailing --quiet or --size therefore stays as written. Where the last
    // argument is not an output, as in the cases with too few operands, the longer text does not
    // change which error is expected.
    if (args.size() >= 3 && args.back().rfind("--", 0) != 0) args.back() = (scratch.dir / args.back()).string();
    std::string what;
    for (const std::string& a : c.args) what += "[" + a + "] ";
    const ProcessResult run = bumpshot(args);
    EXPECT_EQ(run.exit_code, 2) << what;
    EXPECT_EQ(run.out, "") << what;
    ASSERT_FALSE(run.err.empty()) << what;
    // The first newline must be the last byte, which proves both that the line is ended and that
    // there is no second one. The check above it guards the subtraction against an empty message.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line, got " << run.err;
    // rfind with position 0 can match at the very start alone, so this asks whether the text
    // begins with the prefix. The same form is used throughout these tests.
    EXPECT_EQ(run.err.rfind("bumpshot: ", 0), 0u) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << what << ": " << run.err;
    // The final newline is left out. Taking each byte as unsigned matters: a valid UTF-8 name has
    // bytes of 0x80 and above, which a signed char would make negative and so less than 0x20.
    for (unsigned char byte : run.err.substr(0, run.err.size() - 1)) {
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << what << ": no control character reaches the terminal";
    }
    EXPECT_EQ(scratch.entries(), before) << what << ": no file and no temporary left";
    EXPECT_TRUE(fs::is_empty(scratch.dir / "folder.png")) << what;
    EXPECT_EQ(read_file(scratch.dir / "kept.png"), "old") << what << ": an existing target stays";
  }
}

// ---- start-up failures of the program itself ----

TEST(Bumpshot, MissingCoprocessorEndsWith255AndNoFile) {
  struct Case {
    const char* value;
    int exit_code;
  };
  // The programs read the variable named 87 at start-up. The refused values must give 255 and the
  // message on standard output; the accepted ones must give the picture, which shows that the
  // variable alone made the difference.
  const Case cases[] = {{"N", 255}, {"", 255}, {"no", 255}, {"Y", 0}, {"yes", 0}};
  for (const Case& c : cases) {
    Scratch scratch;
    const ProcessResult run = bumpshot({"bumpxy", "0", scratch.dir / "a.png"}, {{"87", c.value}});
    EXPECT_EQ(run.exit_code, c.exit_code) << "87=" << c.value;
    if (c.exit_code == 255) {
      EXPECT_EQ(run.out, "Numeric co-processor required\r\n") << "87=" << c.value;
      EXPECT_TRUE(scratch.entries().empty()) << "87=" << c.value;
    } else {
      EXPECT_EQ(scratch.entries(), std::set<std::string>{"a.png"}) << "87=" << c.value;
    }
  }
}

TEST(Bumpshot, MapFailureEndsWith203AndNoFile) {
  // Makes the first, second and third map request fail in turn, so the failure meets the program
  // with none, one or two maps already obtained.
  for (int failing_request = 1; failing_request <= 3; ++failing_request) {
    Scratch scratch;
    std::ofstream(scratch.dir / "kept.gif") << "old";
    const std::string output = (scratch.dir / "kept.gif").string();
    const char* argv[] = {"bumpshot", "bumpdiag", "0-2", output.c_str()};
    // Puts the memory host back to its starting state. Without it the mode check below could see a
    // mode left by an earlier test that drew frames in this process.
    memory_host::reset();
    reset_map_pool(failing_request);
    // bumpshot_main runs inside the test process, so its output has to be caught here rather than
    // in a log file. It must be fetched again before the checks, or their own messages would be
    // swallowed.
    testing::internal::CaptureStdout();
    const int code = bumpshot_main(4, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 203) << "request " << failing_request;
    EXPECT_EQ(out.rfind("Runtime error 203 at ", 0), 0u) << out;
    EXPECT_EQ(memory_host::mode(), memory_host::Mode::kText) << "the display never changed";
    EXPECT_EQ(scratch.entries(), std::set<std::string>{"kept.gif"});
    // The output path is that of the existing file, so unchanged contents show that the old file
    // is not touched until a new one is complete.
    EXPECT_EQ(read_file(output), "old");
  }
}

// ---- the written file ----

TEST(Bumpshot, ReplacesAnOldFileWithUmaskPermissions) {
  // The three masks give 0644, 0600 and 0664. The old file is set to 0600 beforehand, so the first
  // and last case show that the new file gets its permissions from the umask and not from the file
  // it replaces.
  const mode_t masks[] = {022, 077, 002};
  for (const TemporaryKind& kind : kTemporaryKinds) {
    if (!kind_available(kind)) continue;
    for (mode_t mask : masks) {
      Scratch scratch;
      const fs::path output = scratch.dir / "frame.pgm";
      std::ofstream(output) << "an older, shorter file";
      chmod(output.c_str(), 0600);
      Launch launch;
      launch.mask = mask;
      launch.named_temporary = kind.named;
      ASSERT_EQ(launch_bumpshot({"bumpsoft", "2", output}, launch).exit_code, 0) << kind.name;
      // A PGM has 15 header bytes and one byte per pixel. The exact size also shows that nothing
      // of the old text is left at the end.
      EXPECT_EQ(read_file(output).size(), 15u + kScreenPixels) << kind.name;
      struct stat info;
      ASSERT_EQ(stat(output.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << kind.name << std::oct << ", umask " << mask;
      EXPECT_EQ(scratch.entries(), std::set<std::string>{"frame.pgm"}) << kind.name;
    }
  }
}

// Whatever ends the capture, the half-written file goes with it: the unnamed file even on
// SIGKILL, the named temporary on every signal a handler can catch.
TEST(Bumpshot, InterruptedCaptureLeavesNoFile) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGKILL};
  for (const TemporaryKind& kind : kTemporaryKinds) {
    if (!kind_available(kind)) continue;
    for (int signal_number : signals) {
     // Long enough that it is still seeking, or still writing, when the signal comes.
     for (const char* frames : {"100000000000-100000000010", "0-3000"}) {
      if (kind.named && signal_number == SIGKILL) continue;  // nothing can remove a name then
      const std::string what = std::string(kind.name) + ", " + frames + ", " + strsignal(signal_number);
      // Two folders, because wait_until_writing looks for any open file in the folder it is given:
      // with the logs in there too, standard output would count as the start of the capture.
      Scratch scratch, logs;
      Launch launch;
      launch.named_temporary = kind.named;
      const pid_t child = start_bumpshot({"bumpxy", frames, scratch.dir / "long.gif"}, logs.dir, launch);
      const bool started = wait_until_writing(child, scratch.dir);
      // A child that was never seen writing is killed outright, so finish() cannot hang on a
      // capture of a hundred billion frames. The assertion waits until the child has been reaped.
      kill(child, started ? signal_number : SIGKILL);
      const ProcessResult run = finish(child, logs.dir);
      ASSERT_TRUE(started) << what << ": it never started writing";
      // A negative code means that the process really died of the signal. Cleaning up and then
      // calling exit would leave no file either, but would hide from a shell or a parent process
      // that the capture was interrupted.
      EXPECT_EQ(run.exit_code, -signal_number) << what;
      EXPECT_TRUE(scratch.entries().empty()) << what;
     }
    }
  }
}

// nohup and a script's background job leave SIGHUP or SIGINT ignored; bumpshot keeps it so.
TEST(Bumpshot, InheritedIgnoredSignalsStayIgnored) {
  for (const TemporaryKind& kind : kTemporaryKinds) {
    if (!kind_available(kind)) continue;
    Scratch scratch, logs;
    Launch launch;
    launch.named_temporary = kind.named;
    launch.ignored_signals = {SIGHUP, SIGINT};
    const pid_t child = start_bumpshot({"bumpxy", "100000000000-100000000010", scratch.dir / "long.gif"}, logs.dir, launch);
    ASSERT_TRUE(wait_until_writing(child, scratch.dir)) << kind.name;
    kill(child, SIGHUP);
    kill(child, SIGINT);
    // Time for the two signals to do harm if they are going to. Without the pause the next check
    // could find the child alive merely because it had not been scheduled yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    // With WNOHANG, waitpid returns 0 for a child that is still running and does not reap it, so
    // finish() can still wait for it below.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << kind.name << ": still writing";
    // SIGTERM was not among the ignored signals, so it must still end the capture and take the
    // file along. This shows that bumpshot leaves inherited settings alone without giving up its
    // clean-up for the other signals.
    kill(child, SIGTERM);
    const ProcessResult run = finish(child, logs.dir);
    EXPECT_EQ(run.exit_code, -SIGTERM) << kind.name;
    EXPECT_TRUE(scratch.entries().empty()) << kind.name;
  }
}

// Limits and closed outputs end bumpshot with its own exit code and one line, never a signal's.
TEST(Bumpshot, LimitsAndClosedOutputsGiveAnExitCodeAndNoFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // OUTPUT paths are relative to the scratch folder
    Launch launch;
    int exit_code;
    const char* says;  // on standard error; nullptr: nothing there
  };
  Launch file_limit, closed_pipe, no_unit_closed_pipe, full_disk;
  // 100 KiB, which 501 GIF frames are expected to exceed. Writing past such a limit raises
  // SIGXFSZ, whose default action kills the process; the test wants a plain exit code of 2 with a
  // message instead.
  file_limit.file_size_limit = 100 * 1024;
  closed_pipe.stdout_closed_pipe = true;
  no_unit_closed_pipe.stdout_closed_pipe = true;
  // Here the start-up message itself has nowhere to go. The exit code must still be 255, with
  // nothing on standard error.
  no_unit_closed_pipe.environment = {{"87", "N"}};
  // /dev/full accepts being opened but fails every write with "No space left on device", so a full
  // disk can be tried without filling one.
  full_disk.stdout_path = "/dev/full";
  // The last case asks for frames 0 to 2^63 - 2, which is 2^63 - 1 frames, the largest count a
  // signed 64-bit number can hold. It must be refused by estimate and not overflow on the way.
  const Case cases[] = {
      {"ulimit -f 100", {"bumpxy", "0-500", "big.gif"}, file_limit, 2, "cannot write '"},
      {"87=N, output a closed pipe", {"bumpxy", "0", "o.png"}, no_unit_closed_pipe, 255, nullptr},
      {"help into a closed pipe", {"--help"}, closed_pipe, 2, "cannot write the help: Broken pipe"},
      {"help into a full disk", {"--help"}, full_disk, 2, "cannot write the help: No space left on device"},
      {"version into a full disk", {"--version"}, full_disk, 2, "cannot write the version: No space"},
      {"more frames than any disk holds", {"bumpxy", "0-9223372036854775806", "huge.gif"}, {}, 2,
       "it needs about "},
  };
  for (const TemporaryKind& kind : kTemporaryKinds) {
    if (!kind_available(kind)) continue;
    for (const Case& c : cases) {
      const std::string what = std::string(kind.name) + ", " + c.what;
      Scratch scratch;
      std::vector<std::string> args = c.args;
      // The cases with three arguments are the ones with an output path; --help and --version
      // stand alone and stay unchanged.
      if (args.size() == 3) args[2] = (scratch.dir / args[2]).string();
      Launch launch = c.launch;
      launch.named_temporary = kind.named;
      const ProcessResult run = launch_bumpshot(args, launch);
      EXPECT_EQ(run.exit_code, c.exit_code) << what << ": " << run.err;
      if (c.says == nullptr) {
        EXPECT_EQ(run.err, "") << what;
      } else {
        EXPECT_EQ(run.err.rfind("bumpshot: ", 0), 0u) << what << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line, got " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << what << ": " << run.err;
      }
      EXPECT_TRUE(scratch.entries().empty()) << what;
    }
  }
}

// A range the output's file system clearly cannot hold is refused before any work, naming the
// size it would need and what is free.
TEST(Bumpshot, RefusesAnAnimationLargerThanTheFreeSpace) {
  Scratch scratch;
  struct statvfs file_system;
  ASSERT_EQ(statvfs(scratch.dir.c_str(), &file_system), 0);
  // The blocks available to ordinary users times the fragment size, the unit in which the file
  // system counts them. Blocks reserved for root are left out, since the capture cannot use them.
  const double free_bytes = static_cast<double>(file_system.f_bavail) * file_system.f_frsize;
  // The range needs about 1.7 TB, roughly 17 kB for each of its 100 million frames. Skipping above
  // 800 GB leaves a factor of two, so the refusal is expected well clear of the borderline.
  if (free_bytes > 8e11) GTEST_SKIP() << "the test folder has over 800 GB free";
  const ProcessResult run = bumpshot({"bumpxy", "0-100000000", scratch.dir / "huge.gif"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("it needs about 1.7 TB and its file system has "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" free\n"), std::string::npos) << run.err;
  EXPECT_TRUE(scratch.entries().empty());
}

// Names up to the longest a folder allows are written, though a named temporary's name would
// not fit beside them.
TEST(Bumpshot, WritesFilesWithTheLongestNames) {
  for (const TemporaryKind& kind : kTemporaryKinds) {
    if (!kind_available(kind)) continue;
    // 255 bytes is the longest name common Linux file systems take, and the two shorter lengths
    // leave 7 and 4 bytes to spare for anything added to the name. The four characters of ".png"
    // count towards each length. The bad-input test covers the other side with a name of 260.
    for (std::size_t length : {248u, 251u, 255u}) {
      const std::string name = std::string(length - 4, 'n') + ".png";
      Scratch scratch;
      // The target exists already, so the new file has to replace one with a name this long, not
      // merely create it.
      std::ofstream(scratch.dir / name) << "old";
      Launch launch;
      launch.named_temporary = kind.named;
      const ProcessResult run = launch_bumpshot({"bumpxy", "0", scratch.dir / name}, launch);
      EXPECT_EQ(run.exit_code, 0) << kind.name << ", " << length << ": " << run.err;
      EXPECT_EQ(scratch.entries(), std::set<std::string>{name}) << kind.name << ", " << length;
      PngImage image;
      EXPECT_TRUE(decode_png(scratch.dir / name, image)) << kind.name << ", " << length;
    }
  }
}

// Under any address-space limit bumpshot writes the file, or says why in one line (its own
// message, or the program's runtime error 203), and leaves nothing: never an abort.
TEST(Bumpshot, ExhaustedMemoryEndsWithAMessageAndNoFile) {
#ifndef NO_UNNAMED_FILES_SHIM
  GTEST_SKIP() << "the sanitizers' runtime cannot start under an address-space limit";
#endif
  // The smallest limit, in steps of 64 KiB, under which the capture succeeds.
  const auto outcome = [](rlim_t limit, const Scratch& scratch) {
    Launch launch;
    launch.address_space_limit = limit;
    return launch_bumpshot({"bumpxy", "0-2", scratch.dir / "o.gif"}, launch);
  };
  // The search keeps to this rule: `low` is a limit that fails and `high` one that succeeds. The
  // upper end, 1 GiB, is tried first, since the result would mean nothing if the capture failed
  // there as well.
  rlim_t low = 1 << 20, high = rlim_t{1} << 30;  // fails, succeeds
  {
    Scratch scratch;
    ASSERT_EQ(outcome(high, scratch).exit_code, 0);
  }
  // Halves the gap until it is at most 64 KiB. From 1 MiB and 1 GiB this takes 14 captures, each
  // in a fresh folder.
  while (high - low > 64 * 1024) {
    Scratch scratch;
    const rlim_t middle = (low + high) / 2;
    (outcome(middle, scratch).exit_code == 0 ? high : low) = middle;
  }
  int failures = 0;
  // Walks down in steps of 8 KiB from 64 KiB above the found limit to 2 MiB below it, up to 264
  // runs, so that memory runs out at many different points of the capture. The bound is written as
  // a sum because rlim_t is unsigned and subtracting could wrap; the second condition keeps the
  // step itself from wrapping.
  for (rlim_t limit = high + 64 * 1024; limit + 2 * 1024 * 1024 > high && limit > 4096 * 8; limit -= 8 * 1024) {
    Scratch scratch;
    const ProcessResult run = outcome(limit, scratch);
    const std::string what = "limit " + std::to_string(limit / 1024) + " KiB: " + run.out + run.err;
    if (run.exit_code == 127) break;  // too small for the loader to map the libraries
    // Where even --version dies, the shared libraries' own start-up (before any of bumpshot's code)
    // has run out: that limit says nothing about bumpshot.
    if (run.exit_code != 0 && run.exit_code != 2 && run.exit_code != 203) {
      Launch version;
      version.address_space_limit = limit;
      if (launch_bumpshot({"--version"}, version).exit_code != 0) continue;
    }
    // Success remains possible below the found limit, since the search stops with a gap. Such a
    // run must leave the finished file and nothing else.
    if (run.exit_code == 0) {
      EXPECT_EQ(scratch.entries(), std::set<std::string>{"o.gif"}) << what;
      continue;
    }
    ++failures;
    EXPECT_TRUE(run.exit_code == 2 || run.exit_code == 203) << what;
    if (run.exit_code == 2) {
      // The two permitted endings report in different places: bumpshot's own message on standard
      // error, the program's runtime error on standard output.
      EXPECT_EQ(run.err, "bumpshot: out of memory\n") << what;
    } else {
      EXPECT_EQ(run.out.rfind("Runtime error 203 at ", 0), 0u) << what;
    }
    EXPECT_TRUE(scratch.entries().empty()) << what;
  }
  // Without this the test would pass if every run had succeeded or been skipped, having checked no
  // failure at all.
  EXPECT_GT(failures, 0) << "no limit between the loader's and the capture's needs was tried";
}

// On a terminal, a long seek shows its progress on standard error; Ctrl-C then leaves no file.
TEST(Bumpshot, LongSeekShowsItsProgressOnATerminal) {
  // Opens the controlling side of a pseudo-terminal, so that bumpshot finds a real terminal on its
  // standard error. O_NOCTTY keeps it from becoming the test's own controlling terminal. The other
  // side can be opened only after grantpt and unlockpt.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  // ptsname returns a buffer that later calls may overwrite, so the name is copied before the
  // fork.
  const std::string terminal_name = ptsname(terminal);
  Scratch scratch, logs;
  const fs::path output = scratch.dir / "far.png";
  const pid_t child = fork();
  if (child == 0) {
    const int screen = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
    // Standard error alone goes to the terminal; standard output goes to a file, so whatever is
    // read back below was written as progress.
    dup2(screen, 2);
    const int out = open((logs.dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    unsetenv("87");
    // A runner started in the background may have SIGINT ignored, and bumpshot would keep it so.
    // The test needs the signal to end the child.
    signal(SIGINT, SIG_DFL);
    execl(BUMPSHOT_PATH, BUMPSHOT_PATH, "bumpxy", "1000000000000", output.c_str(), nullptr);
    _exit(127);
  }
  std::string shown;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads until an estimate of the time left appears or 20 seconds are over. Each poll waits at
  // most 100 ms, so the deadline is looked at even when nothing arrives. A read may end in the
  // middle of a line, so the pieces are gathered and searched as one text.
  while (shown.find(" left") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
  }
  // The signal is sent directly, as the terminal is not the child's controlling one and a typed
  // Ctrl-C would not reach it. Reaping comes next and the checks last, so no failed check can
  // leave the child running.
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  // Each update begins with a carriage return, which takes the cursor back to the start of the
  // line. Together with the absence of newlines below, this shows that one line is redrawn instead
  // of many being printed.
  EXPECT_EQ(shown.rfind("\rbumpshot: seeking ", 0), 0u) << shown;
  EXPECT_NE(shown.find(" of 1,000,000,000,000 frames (0%), "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" frames/s, "), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << "redrawn in place";
  EXPECT_TRUE(scratch.entries().empty());
}

// ---- usage ----

TEST(Bumpshot, HelpAndVersion) {
  for (const char* flag : {"--help", "-h"}) {
    const ProcessResult run = bumpshot({flag});
    EXPECT_EQ(run.exit_code, 0) << flag;
    EXPECT_EQ(run.err, "") << flag;
    EXPECT_EQ(run.out.rfind("usage: bumpshot PROGRAM FRAME OUTPUT\n", 0), 0u) << run.out;
    // The help has to name every output format, every program, the frame rate and the special exit
    // codes. Searching for the bare words leaves its wording free to change.
    for (const char* mentioned : {"FIRST-LAST", ".pgm", ".png", ".gif", ".webp", ".mp4", ".webm", "--size WxH",
                                  "70.086", "BT.709", "bumpxy", "bumpdiag", "bumpsoft", "203", "255"}) {
      EXPECT_NE(run.out.find(mentioned), std::string::npos) << flag << " mentions " << mentioned;
    }
  }
  const ProcessResult run = bumpshot({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string("bumpshot ") + BUMPFX_VERSION + "\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace

// ---- pictures at a chosen size, WebP and video ----

namespace {

// bumpshot's scaled picture of one frame, made in this process: red, green, blue, 255.
std::vector<std::uint8_t> scaled_reference(const Frame& frame, int width, int height) {
  // This uses bumpshot's own scaling code, so a match proves that the picture passed unharmed
  // through the process and the file format, not that the scaling is right. The sized PNG test
  // checks the scaling against numbers of its own.
  ImagePalette palette{};
  for (int i = 0; i < 256; ++i) {
    const Rgb c = expected_colour(i);
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = static_cast<std::uint8_t>(c[k]);
  }
  ScaledPicture scaled;
  prepare_scaled_picture(scaled, width, height, palette);
  FrameBuffer screen;
  // The frame is copied into a real FrameBuffer because scale_frame takes that type.
  // prepare_scaled_picture has to run first, since it sets the size and palette that the scaling
  // works with.
  std::memcpy(screen, frame.data(), kScreenPixels);
  scale_frame(scaled, screen);
  return scaled.rgba;
}

// Reads with libpng's simplified interface, which converts any kind of PNG to RGBA. That suits
// pictures at a chosen size, whose colours matter and not how they are stored; decode_png is for
// those where the indices count.
bool decode_rgb_png(const fs::path& path, int& width, int& height, std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format must be set before PNG_IMAGE_SIZE is used, since the size depends on the bytes per
  // pixel: with RGBA it is width * height * 4. The row stride of 0 passed below means rows without
  // gaps.
  image.format = PNG_FORMAT_RGBA;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgba.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

TEST(Bumpshot, SizedPngIsTheCrispFourThreePictureLetterboxedInBlack) {
  struct Case {
    int width, height;
    PictureRect picture;  // where the 4:3 picture lies
  };
  // The rectangles are worked out by hand. At 640x400 the height limits the picture: 400 * 4 / 3
  // gives 533 columns, and half of the remaining 107 puts it at column 53. At 400x600 the width
  // limits it: 300 rows, starting at row 150. At 2x2 the 1.5 rows are rounded down to 1.
  const Case cases[] = {{1280, 960, {0, 0, 1280, 960}}, {640, 400, {53, 0, 533, 400}},
                        {400, 600, {0, 150, 400, 300}}, {2, 2, {0, 0, 2, 1}}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    Scratch scratch;
    const ProcessResult run = bumpshot({"--size", size, "bumpsoft", "29", scratch.dir / "big.png"});
    ASSERT_EQ(run.exit_code, 0) << size << ": " << run.err;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(decode_rgb_png(scratch.dir / "big.png", width, height, rgba)) << size;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(letterbox(c.width, c.height).x, c.picture.x) << size;
    EXPECT_EQ(letterbox(c.width, c.height).width, c.picture.width) << size;
    EXPECT_EQ(letterbox(c.width, c.height).height, c.picture.height) << size;
    const std::vector<std::uint8_t> expected = scaled_reference(reference_frames("bumpsoft", 29, 29)[0], c.width, c.height);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing millions of byte values.
    EXPECT_TRUE(rgba == expected) << size;
    // The bars are black; a pixel well inside a screen pixel is that pixel's colour exactly.
    const auto at = [&](int x, int y) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      return Rgb{p[0], p[1], p[2]};
    };
    // Looks at the last column or row before the picture begins, where an offset wrong by one
    // would already show the picture's edge.
    if (c.picture.x > 0) { EXPECT_EQ(at(c.picture.x - 1, c.height / 2), (Rgb{0, 0, 0})) << size; }
    if (c.picture.y > 0) { EXPECT_EQ(at(c.width / 2, c.picture.y - 1), (Rgb{0, 0, 0})) << size; }
  }
  const Frame frame = reference_frames("bumpsoft", 29, 29)[0];
  Scratch scratch;
  ASSERT_EQ(bumpshot({"--size=1280x960", "bumpsoft", "29", scratch.dir / "big.png"}).exit_code, 0);
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(decode_rgb_png(scratch.dir / "big.png", width, height, rgba));
  // A check that does without the scaling code: it takes every seventh row and fifth column of the
  // raw frame. Row 7 covers picture rows 33.6 to 38.4 and is read at (336 + 24) / 10 = 36, its
  // middle. Column 5 covers 20 to 23 and is read at 21. Both are clear of the edges where
  // neighbouring pixels are mixed.
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; x += 5) {
      // Screen pixel (x, y) covers columns 4x..4x+3 and rows 4.8y..4.8y+4.8 of the picture.
      const int px = 4 * x + 1, py = (48 * y + 24) / 10;
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * width + px) * 4];
      EXPECT_EQ((Rgb{p[0], p[1], p[2]}), expected_colour(frame[y * 320 + x])) << x << "," << y;
    }
  }
}

TEST(Bumpshot, SizedGifTakesTheNearestPaletteColourOfTheScaledPicture) {
  Scratch scratch;
  ASSERT_EQ(bumpshot({"--size", "640x480", "bumpdiag", "10-12", scratch.dir / "big.gif"}).exit_code, 0);
  Gif gif = decode_gif(scratch.dir / "big.gif");
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_EQ(gif->SHeight, 480);
  const std::vector<Frame> frames = reference_frames("bumpdiag", 10, 12);
  const std::vector<std::vector<Rgb>> shown = shown_frames(*gif);
  // Asserted because the loop indexes both lists together.
  ASSERT_EQ(shown.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::vector<std::uint8_t> scaled = scaled_reference(frames[i], 640, 480);
    long worst = 0;
    for (std::size_t p = 0; p < shown[i].size(); ++p) {
      long distance = 0;
      // The distance is the sum of the differences in red, green and blue. The scaled picture has
      // four bytes per pixel and the shown one three values, so the fourth byte, the opacity, is
      // passed over.
      for (int k = 0; k < 3; ++k) distance += std::abs(shown[i][p][k] - scaled[4 * p + k]);
      worst = std::max(worst, distance);
      // The nearest entry is at most as far as the colour of either pixel the mix came from.
      if (distance > 90) {
        ADD_FAILURE() << "frame " << i << " pixel " << p << " is " << distance << " away";
        // One report per frame is enough; a wrong palette would otherwise produce hundreds of
        // thousands.
        break;
      }
    }
    EXPECT_LE(worst, 90) << "frame " << i;
  }
}

namespace {

struct WebpFrames {
  // The loop count starts at -1, because 0 is a real value, loop for ever, and must not appear by
  // default.
  int width = 0, height = 0, loop_count = -1;
  std::vector<std::vector<std::uint8_t>> rgba;
  std::vector<int> end_times;  // ms
};

bool decode_webp(const fs::path& path, WebpFrames& frames) {
  const std::string bytes = read_file(path);
  // `data` only points into `bytes`, and the decoder reads from there as it goes, so the string
  // has to live until the decoder is deleted.
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  // Set after the initialisation, which fills in every option with its default.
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
    // A frame that does not decode ends the loop, and the function still returns true. The caller
    // notices by the number of frames, which it compares with the expected one before using them.
    if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
    // The pixels belong to the decoder and are overwritten by the next frame, so each is copied.
    // The timestamp that comes with them is the time at which the frame ends, not when it starts.
    frames.rgba.emplace_back(pixels, pixels + static_cast<std::size_t>(frames.width) * frames.height * 4);
    frames.end_times.push_back(timestamp);
  }
  WebPAnimDecoderDelete(decoder);
  return true;
}

}  // namespace

TEST(Bumpshot, WebpDecodesToExactlyTheFramesAtSeventyFramesASecond) {
  struct Case {
    const char* program;
    const char* frames;
    long first, last;
    int width, height;  // 0: no --size, the raw frame
  };
  const Case cases[] = {{"bumpsoft", "0-79", 0, 79, 0, 0}, {"bumpxy", "500", 500, 500, 0, 0},
                        {"bumpdiag", "3-6", 3, 6, 160, 120}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " " + c.frames;
    Scratch scratch;
    std::vector<std::string> args = {c.program, c.frames, scratch.dir / "clip.webp"};
    // The option goes in front of the three operands as two separate arguments. Without it the
    // clip has the raw 320x200 frame.
    if (c.width > 0) args.insert(args.begin(), {"--size", std::to_string(c.width) + "x" + std::to_string(c.height)});
    const ProcessResult run = bumpshot(args);
    ASSERT_EQ(run.exit_code, 0) << what << ": " << run.err;
    WebpFrames decoded;
    ASSERT_TRUE(decode_webp(scratch.dir / "clip.webp", decoded)) << what;
    const std::vector<Frame> expected = reference_frames(c.program, c.first, c.last);
    ASSERT_EQ(decoded.rgba.size(), expected.size()) << what;
    const bool still = expected.size() == 1;  // one frame makes a still picture, with no timing
    if (!still) { EXPECT_EQ(decoded.loop_count, 0) << what << ": loops for ever"; }
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The picture is expected to be exact, which a lossy encoding would not give. Raw frames are
      // turned into opaque RGBA here, to match what the decoder returns.
      std::vector<std::uint8_t> want;
      if (c.width > 0) {
        want = scaled_reference(expected[i], c.width, c.height);
      } else {
        for (const std::uint8_t index : expected[i]) {
          const Rgb rgb = expected_colour(index);
          want.insert(want.end(), {static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                                   static_cast<std::uint8_t>(rgb[2]), 255});
        }
      }
      EXPECT_TRUE(decoded.rgba[i] == want) << what << " frame " << c.first + i;
      // Frame n ends at (n + 1) / 70.086 s, to the nearest millisecond.
      if (!still) {
        // Adding 35043, half of 70086, makes the integer division round to the nearest. The first
        // three ends are 14, 29 and 43 ms, so the frames last 14, 15 and 14. Rounding the ends and
        // not the lengths keeps the error under a millisecond however long the clip is.
        EXPECT_EQ(decoded.end_times[i], static_cast<int>(((i + 1) * 1000000 + 35043) / 70086)) << what << " frame " << i;
      }
    }
  }
}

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

// Adding 0.5 before the cut rounds to the nearest value. The clamp comes before the cast because
// converting a double outside the byte's range is undefined: 254.7 becomes 255 and -3 becomes 0.
std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

// Demuxes and decodes the whole file with FFmpeg's libraries, as a player does.
bool decode_video(const fs::path& path, long wanted, Video& video) {
  AVFormatContext* container = nullptr;
  if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0) return false;
  // Reads some packets ahead to fill in what the container's header may leave open, such as the
  // average frame rate. It has to come before the stream's properties are copied.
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
  // Takes every frame the decoder has ready. One packet may yield none, one or several, so it runs
  // after each packet and again after the flush. Frames come out in display order, which is what
  // makes the running count usable as a frame number.
  const auto take_frames = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      // Only the wanted frame is converted. One in another pixel format leaves `rgb` empty, and
      // the caller's check of its size then fails.
      if (video.frames == wanted && frame->format == AV_PIX_FMT_YUV420P) {
        for (int y = 0; y < frame->height; ++y) {
          for (int x = 0; x < frame->width; ++x) {
            // Limited range puts black at 16 and white at 235, so 235 becomes 219 * 255 / 219 =
            // 255. The colour planes are centred on 128 and have half the resolution both ways, so
            // four pixels share one sample. A row in memory may be longer than the picture is
            // wide, hence the steps by linesize.
            const double luma = (frame->data[0][y * frame->linesize[0] + x] - 16) * 255.0 / 219;
            const double cb = (frame->data[1][y / 2 * frame->linesize[1] + x / 2] - 128) * 255.0 / 224;
            const double cr = (frame->data[2][y / 2 * frame->linesize[2] + x / 2] - 128) * 255.0 / 224;
            // The factors of the BT.709 matrix. Using them instead of the older BT.601 ones makes
            // a file encoded with the wrong matrix show up as a colour difference from the PNG.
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
      // Packets are stored in decoding order, which may differ from display order, so the last
      // packet need not be the one that ends last. The largest end is kept instead.
      last_end = std::max(last_end, packet->pts + packet->duration);
      avcodec_send_packet(decoder, packet);
      take_frames();
    }
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that no more will come, and it releases the frames it held
  // back for reordering. Without it the count would fall short at the end of the clip.
  avcodec_send_packet(decoder, nullptr);
  take_frames();
  video.duration = static_cast<double>(last_end) * av_q2d(stream->time_base);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&container);
  return true;
}

}  // namespace

TEST(Bumpshot, VideoRunsAtExactlySeventyPointZeroEightSixFramesASecondInTheWindowsColours) {
  struct Case {
    const char* file;
    AVCodecID codec;
    const char* frames;
    long count;
    const char* size;  // nullptr: the default 1280x960
    int width, height;
    long checked;  // the frame compared with the scaled PNG
  };
  // Both codecs, a size with black bars at the sides, the default size, and a file name with a
  // colon are covered. `checked` counts from the start of the clip, so 9 in the range 200-209 is
  // program frame 209.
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
      // av_cmp_q compares the values of the fractions, so 35043/500 is accepted as equal to
      // 70086/1000.
      EXPECT_EQ(av_cmp_q(video.frame_rate, AVRational{70086, 1000}), 0)
          << what << ": " << video.frame_rate.num << "/" << video.frame_rate.den;
      EXPECT_EQ(av_cmp_q(video.time_base, AVRational{1, 70086}), 0) << what;
    } else {
      EXPECT_NEAR(av_q2d(video.frame_rate), 70.086, 0.0001) << what;
    }
    // The tolerance is one percent of the length: 70 frames last 0.9988 s, give or take 0.01 s.
    // That leaves room for WebM's whole milliseconds.
    EXPECT_NEAR(video.duration, c.count / 70.086, 0.01 * c.count / 70.086) << what;
    EXPECT_EQ(video.primaries, AVCOL_PRI_BT709) << what;
    EXPECT_EQ(video.transfer, AVCOL_TRC_BT709) << what;
    EXPECT_EQ(video.matrix, AVCOL_SPC_BT709) << what;
    // MPEG range is the limited one, in which decode_video reads the samples. If the file were
    // labelled otherwise, a player would show it with different contrast.
    EXPECT_EQ(video.range, AVCOL_RANGE_MPEG) << what;
    // The decoded frame against bumpshot's PNG of it at the same size.
    const std::string first = std::string(c.frames).substr(0, std::string(c.frames).find('-'));
    // Turns the position in the clip into the program's own frame number: for 5-6 and position 1
    // that is frame 6.
    const std::string frame_number = std::to_string(std::stol(first) + c.checked);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(bumpshot({"--size", size, "bumpsoft", frame_number, scratch.dir / "frame.png"}).exit_code, 0);
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(decode_rgb_png(scratch.dir / "frame.png", width, height, rgba));
    // This catches a wanted frame that was not decoded, or not in the expected format, before the
    // loops below read from it.
    ASSERT_EQ(video.rgb.size(), static_cast<std::size_t>(width) * height * 3) << what;
    // The codecs are lossy, so an average difference of up to 2 steps out of 255 is allowed. Each
    // channel is measured by itself; a tint in one of them could otherwise be hidden by the other
    // two.
    for (int k = 0; k < 3; ++k) {
      double difference = 0;
      for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p)
        difference += std::abs(static_cast<int>(video.rgb[3 * p + k]) - rgba[4 * p + k]);
      EXPECT_LE(difference / (static_cast<double>(width) * height), 2.0) << what << " channel " << k;
    }
  }
}
