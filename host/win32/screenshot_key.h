// The screenshot key of the Windows window: F12 (or Print Screen) saves the 4:3 picture as the
// window shows it (screenshot_picture_size: the window's picture, 1280x960 at the least), and
// Shift+F12 the exact 320x200 frame as an indexed PNG marked 5:6; both in the user's Pictures
// folder (system/pictures_folder.h) under the names the desktop host gives them, never over an
// older file, encoded by the Windows Imaging Component on the screenshot queue's writer thread
// (picture/screenshot_queue.h), so the frame loop never waits for the disk. The window's title
// says what became of the press for three seconds, as on the desktop. win32_host.cpp opens it
// with the window, presses it on the key, shows the news at every frame and finishes the
// screenshots before the window closes.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/screen_map.h"
#include "picture/layout.h"
#include "picture/palette_dac.h"
#include "picture/screenshot_queue.h"

struct ScreenshotKey {
  ScreenshotTitle title;  // its program is also the window's own title
  PicturesPlace place;
};

void open_screenshot_key(ScreenshotKey& key, const char* program);

// Hands the frame on screen to the writer and returns at once; `shown` is the picture in the
// window now. What became of it is said on standard error.
void press_screenshot_key(const ScreenshotKey& key, bool exact_frame, std::uint64_t frame,
                          const FrameBuffer& screen, const PaletteDac& dac, const PictureRect& shown);

// Puts the latest press's news in the title, and the program's name back three seconds later;
// full screen and a screensaver's window show no title, and theirs is never changed.
void show_screenshot_news(ScreenshotKey& key, std::chrono::steady_clock::time_point now);
