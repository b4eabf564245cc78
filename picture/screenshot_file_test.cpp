/*
 * Sends presses through the real queue and PNG writer into a made-up home folder, then checks the
 * files left there, the lines on standard error and the news for the window's title. Standard
 * error is captured before the first press and finish_screenshots is called before the results are
 * read, because files and their lines come from a writer thread. The queue and its latest news are
 * shared by the whole process, so news left untaken by one case stays until a later press replaces
 * it. The case without a thread runs in a child process, which alone bears the memory limit.
 */
#include "picture/screenshot_file.h"

#include "picture/png_file.h"
#include "picture/sized_picture.h"
#include "tests/support/made_up_home.h"

#include <png.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pictures made in it only where a case asks.
struct Home : MadeUpHome {
  // The lookup is given HOME and no XDG_PICTURES_DIR, so files are expected in the Pictures folder
  // under the made-up home.
  PicturesPlace place() const { return pictures_place(lookup({{"HOME", dir.string()}})); }
};

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory order is unspecified, hence the sort. It goes by byte and '-' comes before '.', so
// bumptest-5-2.png precedes bumptest-5.png in the expected lists. A folder that does not exist
// throws.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What the one PNG encoder writes for `write`, as bytes.
template <typename Write>
std::string encoded(const fs::path& scratch, Write write) {
  std::FILE* file = std::fopen(scratch.c_str(), "wb");
  EXPECT_TRUE(write(file));
  // Closing flushes the stream; reading the bytes back before this could miss the end of the
  // picture.
  std::fclose(file);
  const std::string bytes = file_bytes(scratch);
  fs::remove(scratch);
  return bytes;
}

// The -1 defaults are values no PNG holds, so a header that was never read cannot pass for a real
// one.
struct PngHeader {
  png_uint_32 width = 0, height = 0;
  int colour_type = -1;
  bool has_phys = false;
  png_uint_32 phys_x = 0, phys_y = 0;
  int phys_unit = -1;
};

// These files are real PNGs: time enough to write them on a slow or busy machine (an emulator, a
// loaded builder), where the program's own bound would give them up; the give-up has its own test.
constexpr std::chrono::minutes kTimeToWrite{2};

PngHeader read_header(const fs::path& path) {
  PngHeader header;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return header;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero value, which skips the reading
  // and goes straight to the clean-up. Both pointers are set before this point, so they can still
  // be freed.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    int depth, interlace, compression, filter;
    png_get_IHDR(png, info, &header.width, &header.height, &depth, &header.colour_type, &interlace, &compression,
                 &filter);
    // Returns 0 when the file has no pHYs chunk, and the phys fields then keep their defaults.
    header.has_phys = png_get_pHYs(png, info, &header.phys_x, &header.phys_y, &header.phys_unit) != 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return header;
}

// The largest 64-bit frame number must come out whole and unsigned, copy 1 adds no number, and a
// copy number follows the -320x200 mark.
TEST(ScreenshotFile, NamesSayProgramFrameAndKindAndNumberLaterCopies) {
  const struct {
    const char* program;
    std::uint64_t frame;
    ScreenshotKind kind;
    int copy;
    const char* name;
  } cases[] = {
      {"bumpsoft", 0, ScreenshotKind::kPicture, 1, "bumpsoft-0.png"},
      {"bumpxy", 18446744073709551615u, ScreenshotKind::kPicture, 1, "bumpxy-18446744073709551615.png"},
      {"bumpdiag", 7, ScreenshotKind::kExactFrame, 1, "bumpdiag-7-320x200.png"},
      {"bumpxy", 7, ScreenshotKind::kPicture, 2, "bumpxy-7-2.png"},
      {"bumpxy", 7, ScreenshotKind::kExactFrame, 12, "bumpxy-7-320x200-12.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(screenshot_name(c.program, c.frame, c.kind, c.copy), c.name);
}

// A frame with no symmetry and a palette of 6-bit values, as the DAC holds them.
struct Frame {
  FrameBuffer screen;
  PaletteDac dac;
  Frame() {
    // The row number is added so that rows differ: pixel 0 is 0, pixel 1 is 7, and pixel 320, the
    // first of the second row, is 2241 % 251 = 233. A flipped or shifted picture would not match.
    for (int i = 0; i < kScreenPixels; ++i)
      screen[i] = static_cast<std::uint8_t>((i * 7 + i / kScreenWidth) % 251);
    // Steps of 5 reach all 64 values: 0, 5, 10 and so on, with component 13 wrapping to 1. The
    // colours repeat every 64 entries.
    for (int i = 0; i < 256 * 3; ++i) dac.components[i] = static_cast<std::uint8_t>((i * 5) % 64);
  }
};

TEST(ScreenshotFile, SavesThePictureOrTheExactFrameAsTheyWereWhenThePressCame) {
  Home home;
  Frame frame;
  // The reference pictures are made from this palette and the frame before both are wiped below.
  const Palette8 palette = widen_palette(frame.dac.components);
  // Kept beside the Pictures folder, not in it, so the press still has to make that folder itself.
  const fs::path scratch = home.dir / ".reference";
  const std::string exact = encoded(scratch, [&](std::FILE* file) {
    return write_indexed_png(file, frame.screen, palette, PixelAspect::kFiveBySix);
  });
  ScaledPicture scaled;
  // 999 / 3 * 4 = 1332, so this size is exactly 4:3 and has no black bars.
  prepare_scaled_picture(scaled, 1332, 999, palette);
  const std::string picture = encoded(scratch, [&](std::FILE* file) {
    return write_rgb_png(file, scale_frame(scaled, frame.screen), 1332, 999);
  });
  testing::internal::CaptureStderr();
  queue_screenshot(kPngScreenshotFile, {"bumptest", 42, ScreenshotKind::kPicture, {0, 0, 1332, 999}}, home.place(),
                   frame.screen, frame.dac);
  // No size is given, as the exact frame is 320x200 whatever the order's size says.
  queue_screenshot(kPngScreenshotFile, {"bumptest", 42, ScreenshotKind::kExactFrame}, home.place(), frame.screen,
                   frame.dac);
  // Wiping the sources shows that the queue took copies: a writer still reading these would save a
  // black picture.
  std::memset(frame.screen, 0, sizeof frame.screen);  // the next frame is drawn while the files are written
  frame.dac.components.fill(0);
  // Returns once the writer has emptied the queue, or after the bound; only then are both files
  // and both lines complete.
  finish_screenshots(kTimeToWrite);
  const fs::path pictures = home.dir / "Pictures";
  // One writer takes the presses in order, so the lines have a fixed order too.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bumptest: saved " + (pictures / "bumptest-42.png").string() +
                                                        "\nbumptest: saved " +
                                                        (pictures / "bumptest-42-320x200.png").string() + "\n");
  EXPECT_EQ(names_in(pictures), (std::vector<std::string>{"bumptest-42-320x200.png", "bumptest-42.png"}))
      << "~/Pictures made, nothing else in it";
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole pictures.
  EXPECT_TRUE(file_bytes(pictures / "bumptest-42.png") == picture) << "the 4:3 picture at the size asked";
  EXPECT_TRUE(file_bytes(pictures / "bumptest-42-320x200.png") == exact) << "the exact frame";
  const PngHeader header = read_header(pictures / "bumptest-42-320x200.png");
  EXPECT_EQ(header.colour_type, PNG_COLOR_TYPE_PALETTE);
  // Six pixels to a unit across and five down make each pixel 1/6 wide and 1/5 tall. The frame is
  // then 320/6 by 200/5, about 53.3 to 40, which is 4:3.
  EXPECT_TRUE(header.has_phys && header.phys_x == 6 && header.phys_y == 5 &&
              header.phys_unit == PNG_RESOLUTION_UNKNOWN)
      << "pixels 5 wide to 6 tall";
  const PngHeader scaled_header = read_header(pictures / "bumptest-42.png");
  EXPECT_TRUE(scaled_header.width == 1332 && scaled_header.height == 999 && !scaled_header.has_phys);
  std::string news;
  EXPECT_TRUE(take_screenshot_news(news));
  EXPECT_EQ(news, "saved bumptest-42-320x200.png") << "the latest press";
  EXPECT_FALSE(take_screenshot_news(news)) << "told once";
}

TEST(ScreenshotFile, AnOlderFileIsNeverReplacedTheNextNumberIsTaken) {
  Home home;
  Frame frame;
  fs::create_directory(home.dir / "Pictures");
  std::ofstream(home.dir / "Pictures" / "bumptest-5.png") << "an older picture\n";
  testing::internal::CaptureStderr();
  // Both presses ask for the same name with no wait between them. The first finds bumptest-5.png
  // taken and gets -2, the second finds both taken and gets -3.
  for (int press = 0; press < 2; ++press)
    queue_screenshot(kPngScreenshotFile, {"bumptest", 5, ScreenshotKind::kPicture}, home.place(), frame.screen,
                     frame.dac);
  finish_screenshots(kTimeToWrite);
  const fs::path pictures = home.dir / "Pictures";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bumptest: saved " + (pictures / "bumptest-5-2.png").string() +
                                                        "\nbumptest: saved " +
                                                        (pictures / "bumptest-5-3.png").string() + "\n");
  EXPECT_EQ(file_bytes(pictures / "bumptest-5.png"), "an older picture\n");
  EXPECT_EQ(names_in(pictures),
            (std::vector<std::string>{"bumptest-5-2.png", "bumptest-5-3.png", "bumptest-5.png"}));
  EXPECT_EQ(read_header(pictures / "bumptest-5-3.png").width, 1280u) << "1280x960 unless told";
}

TEST(ScreenshotFile, APressThatCannotBeSavedSaysSoInOneLineAndLeavesNothing) {
  Home home;
  Frame frame;
  const fs::path home_file = home.dir / "home-is-a-file";
  std::ofstream(home_file) << "x\n";
  const struct {
    const char* what;
    PicturesPlace place;
    std::string line;
  } cases[] = {
      {"no home", pictures_place(Home::lookup({})),
       "bumptest: cannot save the screenshot of frame 9: no pictures folder and no home (HOME is unset or not an "
       "absolute path)\n"},
      {"home that is no folder", pictures_place(Home::lookup({{"HOME", home_file.string()}})),
       "bumptest: cannot write '" + (home_file / "bumptest-9.png").string() + "': Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    queue_screenshot(kPngScreenshotFile, {"bumptest", 9, ScreenshotKind::kPicture}, c.place, frame.screen,
                     frame.dac);
    // Waits for this case's writer, so its line and news cannot land in the next case.
    finish_screenshots(kTimeToWrite);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    std::string news;
    EXPECT_TRUE(take_screenshot_news(news));
    // The news names the file by its plain first name and leaves the reason to standard error.
    EXPECT_EQ(news, "cannot save bumptest-9.png");
  }
  // Neither failure may leave a Pictures folder or a partial file in the home.
  EXPECT_EQ(names_in(home.dir), std::vector<std::string>{"home-is-a-file"});
}

// A folder from the environment may hold any byte: the line about it stays one line.
TEST(ScreenshotFile, TheLineAboutAFileStaysOneLineWhateverItsFolderHolds) {
  Home home;
  Frame frame;
  // A newline would split the line and the escape sequence would clear a terminal; both must be
  // printed as visible text.
  const fs::path folder = home.dir / "new\nline \x1b[2J";
  fs::create_directory(folder);
  testing::internal::CaptureStderr();
  queue_screenshot(kPngScreenshotFile, {"bumptest", 1, ScreenshotKind::kExactFrame},
                   pictures_place(
                       Home::lookup({{"HOME", home.dir.string()}, {"XDG_PICTURES_DIR", folder.string()}})),
                   frame.screen, frame.dac);
  finish_screenshots(kTimeToWrite);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bumptest: saved " + home.dir.string() + "/new\\nline \\x1b[2J/bumptest-1-320x200.png\n");
  // Only the printed path is escaped: the file itself goes into the folder under its raw name.
  EXPECT_TRUE(fs::exists(folder / "bumptest-1-320x200.png"));
}

// Far more presses than the writer keeps up with: each is saved or refused in one line, and the
// refused ones leave nothing.
TEST(ScreenshotFile, APressStormIsSavedOrRefusedPressByPress) {
  Home home;
  Frame frame;
  testing::internal::CaptureStderr();
  // Well past the 16 that may wait. How many are refused depends on the machine's speed, so the
  // case fixes no number.
  constexpr int kPresses = 60;
  for (int press = 0; press < kPresses; ++press) {
    const ScreenshotOrder order{"bumptest",
                                static_cast<std::uint64_t>(press),
                                ScreenshotKind::kPicture,
                                {0, 0, 640, 480}};
    queue_screenshot(kPngScreenshotFile, order, home.place(), frame.screen, frame.dac);
  }
  finish_screenshots(kTimeToWrite);
  const std::string err = testing::internal::GetCapturedStderr();
  // Refusals are told by the pressing thread and saves by the writer, so their order varies. A
  // multiset ignores order but still counts a line told twice.
  std::multiset<std::string> lines;
  std::istringstream err_lines(err);
  for (std::string line; std::getline(err_lines, line);) lines.insert(line);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kPresses)) << err;
  const fs::path pictures = home.dir / "Pictures";
  std::set<int> saved_frames;
  for (int press = 0; press < kPresses; ++press) {
    const std::string saved = "bumptest: saved " +
                              (pictures / ("bumptest-" + std::to_string(press) + ".png")).string();
    const std::string refused = "bumptest: cannot save the screenshot of frame " + std::to_string(press) +
                                ": 16 screenshots are still being written";
    EXPECT_EQ(lines.count(saved) + lines.count(refused), 1u) << "press " << press << " told once: " << err;
    if (lines.count(saved) == 1) saved_frames.insert(press);
  }
  // A press is refused only when 16 already wait, which the first 16 presses can never find.
  EXPECT_GE(saved_frames.size(), 16u) << "every press up to the queue's length is kept";
  std::set<int> files;
  // Skips the nine characters of "bumptest-"; stoi then stops at the dot, so bumptest-42.png gives
  // 42.
  for (const std::string& name : names_in(pictures)) files.insert(std::stoi(name.substr(9)));
  EXPECT_EQ(files, saved_frames);
}

// The address space limited to what is used and a little more: room for a press's copy and none
// for a thread's stack.
void leave_no_room_for_a_thread() {
  std::ifstream status("/proc/self/status");
  long used_kb = 0;
  for (std::string line; std::getline(status, line);) {
    // The line reads like "VmSize:   100000 kB": the label is seven characters, and stol skips the
    // blanks and stops before the unit.
    if (line.rfind("VmSize:", 0) == 0) used_kb = std::stol(line.substr(7));
  }
  // 2048 kB more than is in use: a press's copy is some 64 KB and fits, while a thread's usual
  // stack of several megabytes does not.
  const rlim_t limit = static_cast<rlim_t>(used_kb + 2048) * 1024;
  // The hard limit is lowered too, and an ordinary process cannot raise it again, so call this
  // only in a child process.
  const rlimit tight{limit, limit};
  setrlimit(RLIMIT_AS, &tight);
}

// Whether the limit holds here: an emulator may ignore it, and a sanitizer's allocator dies of it.
bool limit_stops_threads() {
#ifdef __SANITIZE_ADDRESS__
  return false;
#endif
  // The limit is tried in a child, so the test program keeps its own address space.
  const pid_t child = fork();
  if (child == 0) {
    leave_no_room_for_a_thread();
    // Larger than a press's copy, and allocated under the limit, to show that memory of that size
    // can still be had.
    std::vector<char> copy(256 * 1024, 1);
    try {
      std::thread([] {}).join();
    } catch (const std::system_error&) {
      // _exit skips the exit handlers and stream buffers inherited from the parent, which would
      // otherwise run or be written twice.
      _exit(copy[0] == 1 ? 0 : 1);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal counts as no, and the case is then skipped.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void press_with_no_room_for_a_thread(const PicturesPlace& place) {
  Frame frame;
  leave_no_room_for_a_thread();
  queue_screenshot(kPngScreenshotFile, {"bumptest", 3, ScreenshotKind::kPicture}, place, frame.screen, frame.dac);
  std::string news;
  // The failure is told inside queue_screenshot on this same thread, so the news is there without
  // finish_screenshots. The exit code carries the check to the parent.
  std::exit(take_screenshot_news(news) && news == "cannot save bumptest-3.png" ? 0 : 1);
}

// The writer's thread cannot start: the press says so in one line and the program goes on (a
// thread is tried again at the next press).
TEST(ScreenshotFileDeathTest, NoThreadForTheWriterIsOneLineNotAnAbort) {
  if (!limit_stops_threads()) GTEST_SKIP() << "an address-space limit does not stop a thread here";
  Home home;
  // The pattern is anchored at both ends, so anything else on the child's standard error fails the
  // case.
  EXPECT_EXIT(press_with_no_room_for_a_thread(home.place()), testing::ExitedWithCode(0),
              "^bumptest: cannot save the screenshot of frame 3: no thread to write it on \\(Resource temporarily "
              "unavailable\\)\n$");
}

}  // namespace
