#include "host/sdl/screenshot_key.h"

#include <cstdlib>

#include "picture/layout.h"
#include "picture/sized_picture.h"

void open_screenshot_key(ScreenshotKey& key, const char* program) {
  key.program = program;
  key.place = pictures_place(std::getenv);
  key.title_has_news = false;
}

void press_screenshot_key(const ScreenshotKey& key, SDL_Window* window, bool exact_frame, std::uint64_t frame,
                          const FrameBuffer& screen, const PaletteDac& dac) {
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  const ScreenshotOrder order{key.program, frame, exact_frame ? ScreenshotKind::kExactFrame : ScreenshotKind::kPicture,
                              screenshot_picture_size(letterbox(width, height))};
  save_screenshot(order, key.place, screen, dac);
}

void show_screenshot_news(ScreenshotKey& key, SDL_Window* window, bool window_is_foreign,
                          std::chrono::steady_clock::time_point now) {
  std::string news;
  if (take_screenshot_news(news) && !window_is_foreign) {
    SDL_SetWindowTitle(window, (key.program + ": " + news).c_str());
    key.title_has_news = true;
    key.title_back = now + std::chrono::seconds(3);
  } else if (key.title_has_news && now >= key.title_back) {
    SDL_SetWindowTitle(window, key.program.c_str());
    key.title_has_news = false;
  }
}
