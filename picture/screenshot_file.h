// The file of a screenshot key: the frame on screen saved as a PNG in the user's pictures folder,
// either the 4:3 picture as the window shows it (picture/sized_picture.h, the same pixels as
// `bumpshot --size WxH PROGRAM FRAME x.png`) or the exact 320x200 indexed frame marked 5:6; whole
// or not at all (system/atomic_file.h), never over an older file. The desktop host calls it
// at F12 (Shift+F12, Print Screen): one writer thread takes the presses in turn, so the frame loop
// never waits for the disk, and says what became of each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/screen_map.h"
#include "picture/layout.h"
#include "picture/palette_dac.h"
#include "picture/screenshot_name.h"

// What names the pictures folder, read from the environment once at start, so that a press reads
// no variable while another thread might change them.
struct PicturesPlace {
  std::string pictures_variable;  // XDG_PICTURES_DIR
  std::string config_home;        // XDG_CONFIG_HOME, else HOME/.config
  std::string home;               // HOME; empty when unset or not absolute
};

// `variable` looks up an environment variable (null when unset).
PicturesPlace pictures_place(const std::function<const char*(const char*)>& variable);

// The folder to save in: XDG_PICTURES_DIR when it names a folder, else the one user-dirs.dirs (in
// the config folder) names, else ~/Pictures, made when missing, else the home itself. Only
// absolute paths count, so it is never the current folder. Empty when there is none, `error`
// saying why.
std::string pictures_folder(const PicturesPlace& place, std::string& error);

struct ScreenshotOrder {
  std::string program;
  std::uint64_t frame = 0;
  ScreenshotKind kind = ScreenshotKind::kPicture;
  PictureRect size{0, 0, 1280, 960};  // the picture's, screenshot_picture_size of the window's
};

// Copies the frame and palette for the writer thread (started at the first press) and returns.
// The writer prints "PROGRAM: saved PATH" or "PROGRAM: cannot ...: why" on standard error; a press
// that cannot be taken (no memory for the copy, no thread, too many still waiting) says so there at
// once and is dropped, and the effect goes on.
void save_screenshot(const ScreenshotOrder& order, const PicturesPlace& place, const FrameBuffer& screen,
                     const PaletteDac& dac);

// What became of the latest press since the last call, for the window's title: "saved NAME" or
// "cannot save NAME". False when there is nothing new, or the writer is telling it right now (it
// is there at the next call): never waits.
bool take_screenshot_news(std::string& news);

// Lets the writer finish every press it holds and waits for it; before the process ends.
void finish_screenshots();
