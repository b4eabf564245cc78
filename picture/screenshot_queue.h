// The screenshot keys' one queue, which both desktop hosts use: a press copies the frame and
// palette and returns at once, and one writer thread takes the presses in turn, so the frame loop
// never waits for the disk. How a press becomes a file is the platform's writer (the PNG file of
// picture/screenshot_file.h, the Windows host's Imaging Component); what became of each press is
// said on standard error and, for the window's title, as news.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/screen_map.h"
#include "picture/layout.h"
#include "picture/palette_dac.h"
#include "picture/screenshot_name.h"
#include "system/pictures_folder.h"

struct ScreenshotOrder {
  std::string program;
  std::uint64_t frame = 0;
  ScreenshotKind kind = ScreenshotKind::kPicture;
  PictureRect size{0, 0, 1280, 960};  // the picture's, screenshot_picture_size of the window's
};

// A press as its writer gets it: the frame and the palette (widened to 8 bits) as they were.
struct Screenshot {
  ScreenshotOrder order;
  PicturesPlace place;
  FrameBuffer pixels;
  Palette8 palette;
};

// What became of one press: `line` follows "PROGRAM: " ("saved PATH", "cannot write ...: why").
struct ScreenshotOutcome {
  bool saved = false;
  std::string line;
  std::string name;  // the saved file's name, without its folder
};

// "cannot save the screenshot of frame N: REASON": the line of a press that never reached a file
// (no folder, no memory, no thread), in the same words from the queue and from every writer.
std::string unsaved_line(const ScreenshotOrder& order, const std::string& reason);

// A platform's writer: `write` makes the file (on the writer thread; it may throw bad_alloc),
// `tell` puts one line on standard error, and `abandon`, for a process ending with a press still
// being written, removes what that press has made so far without waiting for anything.
struct ScreenshotWriter {
  void (*write)(const Screenshot& shot, ScreenshotOutcome& outcome);
  void (*tell)(const std::string& program, const std::string& line);
  void (*abandon)();
};

// At most this many presses wait; a press past them is refused, as the writer is far behind.
constexpr std::size_t kMostScreenshotsWaiting = 16;

// The longest finish_screenshots waits for the writer before it gives up what is left.
constexpr std::chrono::milliseconds kLongestScreenshotFinish{2000};

// Copies the frame and palette for the writer thread (started at the first press) and returns. A
// press that cannot be taken (no memory for the copy, no thread, too many still waiting) says so
// at once and is dropped, and the effect goes on.
void queue_screenshot(const ScreenshotWriter& writer, const ScreenshotOrder& order, const PicturesPlace& place,
                      const FrameBuffer& screen, const PaletteDac& dac);

// What became of the latest press since the last call, for the window's title: "saved NAME" or
// "cannot save NAME". False when there is nothing new, or the writer is telling it right now (it
// is there at the next call): never waits.
bool take_screenshot_news(std::string& news);

// Before the process ends: lets the writer finish every press it holds, but for no longer than
// `longest`, so a folder that does not answer never keeps the program from ending. A press not
// written by then is given up, what it made removed, and said so.
void finish_screenshots(std::chrono::milliseconds longest = kLongestScreenshotFinish);

// The window's title while it tells the latest press: "PROGRAM: NEWS" for three seconds, then
// the program's name again.
struct ScreenshotTitle {
  std::string program;
  bool has_news = false;
  std::chrono::steady_clock::time_point back{};  // when the title goes back to the program's name
};

// Called at every frame: true, with `title` set, when the window's title should change now. A
// window that shows no title of ours (a screensaver's, full screen) has its news taken and is
// never changed.
bool next_screenshot_title(ScreenshotTitle& state, bool shows_title, std::chrono::steady_clock::time_point now,
                           std::string& title);
