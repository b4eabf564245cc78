// The screenshot key of the Windows window: F12 (or Print Screen) saves the 4:3 picture as the
// window shows it (screenshot_picture_size: the window's picture, 1280x960 at the least), and
// Shift+F12 the exact 320x200 frame as an indexed PNG marked 5:6; both in the user's Pictures
// folder under the names the desktop host gives them (picture/screenshot_name.h), never over an
// older file, written by the Windows Imaging Component on a thread of its own, so the frame loop
// never waits for the disk. win32_host.cpp calls it on the key.
#pragma once

#include <cstdint>

#include "core/screen_map.h"
#include "picture/layout.h"
#include "picture/palette_dac.h"

// Copies the frame and palette and saves them on a new thread, which says "PROGRAM: saved PATH"
// (or why it could not) on standard error. `shown` is the picture in the window now. A press that
// cannot be saved says so and the effect goes on.
void start_screenshot(const char* program, std::uint64_t frame, const FrameBuffer& screen, const PaletteDac& dac,
                      bool exact, const PictureRect& shown);

// Waits for every screenshot still being written; before the window closes.
void wait_for_screenshots();
