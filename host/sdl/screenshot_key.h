// The desktop window's screenshot key: F12 saves the 4:3 picture at the size the window shows it
// (at least 1280x960), Shift+F12 the exact frame, as PNG files (picture/screenshot_file.h) through
// the screenshot queue, and the window's title says what became of the press for three seconds.
// sdl_host.cpp opens it with the window, calls the press from the window's events, shows the news
// at every frame and finishes the screenshots (picture/screenshot_queue.h) before it closes.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>

#include "core/screen_map.h"
#include "picture/palette_dac.h"
#include "picture/screenshot_queue.h"

struct ScreenshotKey {
  ScreenshotTitle title;  // its program is also the window's own title
  PicturesPlace place;    // read once, so that a press reads no environment
};

void open_screenshot_key(ScreenshotKey& key, const char* program);

// Hands the frame on screen to the writer and returns at once.
void press_screenshot_key(const ScreenshotKey& key, SDL_Window* window, bool exact_frame, std::uint64_t frame,
                          const FrameBuffer& screen, const PaletteDac& dac);

// Puts the latest press's news in the title, and the program's name back three seconds later; a
// foreign window's title is never touched, its news only taken.
void show_screenshot_news(ScreenshotKey& key, SDL_Window* window, bool window_is_foreign,
                          std::chrono::steady_clock::time_point now);
