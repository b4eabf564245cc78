/*
 * Joins the window to the screenshot code: one call fills the key's title and place, which a press
 * then reads to queue an order, and a later call asks the title state whether the window's title
 * has to change. open_screenshot_key has to run before the other two.
 */
#include "host/sdl/screenshot_key.h"

#include <cstdlib>
#include <string>

#include "picture/layout.h"
#include "picture/screenshot_file.h"
#include "picture/sized_picture.h"

void open_screenshot_key(ScreenshotKey& key, const char* program) {
  key.title = ScreenshotTitle{program};
  key.place = pictures_place(std::getenv);
}

void press_screenshot_key(const ScreenshotKey& key, SDL_Window* window, bool exact_frame, std::uint64_t frame,
                          const FrameBuffer& screen, const PaletteDac& dac) {
  int width = 0, height = 0;
  // Pixels, not window units, as the two differ on a high-density display.
  SDL_GetWindowSizeInPixels(window, &width, &height);
  const ScreenshotOrder order{key.title.program, frame,
                              exact_frame ? ScreenshotKind::kExactFrame : ScreenshotKind::kPicture,
                              screenshot_picture_size(letterbox(width, height))};
  queue_screenshot(kPngScreenshotFile, order, key.place, screen, dac);
}

void show_screenshot_news(ScreenshotKey& key, SDL_Window* window, bool window_is_foreign,
                          std::chrono::steady_clock::time_point now) {
  std::string title;
  if (next_screenshot_title(key.title, !window_is_foreign, now, title)) SDL_SetWindowTitle(window, title.c_str());
}
