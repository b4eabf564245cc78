#include "host/sdl/window_open.h"

#include <SDL_syswm.h>

#include <cstdlib>
#include <string>

#include "host/sdl/foreign_window.h"
#include "host/sdl/open_failure.h"
#include "host/sdl/session_bus.h"
#include "host/sdl/window_id.h"
#include "picture/layout.h"

namespace {

// Opens the SDL video subsystem or ends the process naming the reason.
void start_video(const char* program) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");        // SIGINT and SIGTERM end the effect like Esc
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window surface is the processor path
  settle_session_bus();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Without WAYLAND_DISPLAY a Wayland probe can only fail, and its client library says so on
  // standard error; leaving it out keeps a failure to the one line below.
  if (requested == nullptr && wayland == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 && requested != nullptr)
    fail_to_open(program, "the video driver \"%s\" cannot start (%s)", requested, SDL_GetError());
  if (SDL_GetCurrentVideoDriver() == nullptr) fail_to_show(program);  // SDL_Init failed
}

// A window that no window system holds (dummy, offscreen, evdev and whatever comes next) is
// never seen: such a driver is refused by what it is, not by its name.
void require_shown_window(SDL_Window* window, const char* program) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem != SDL_SYSWM_UNKNOWN) return;
  fail_to_show(program);
}

}  // namespace

SDL_Window* open_window(const char* program, bool& foreign) {
  const char* foreign_id = std::getenv(kForeignWindowVariable);
  // The window a screensaver names is an X window, even on a desktop that also offers Wayland.
  if (foreign_id != nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  start_video(program);
  SDL_Window* window = nullptr;
  foreign = foreign_id != nullptr;
  if (foreign) {
    std::string reason;
    window = adopt_foreign_window(foreign_id, reason);
    if (window == nullptr) fail_to_open(program, "%s", reason.c_str());
  } else {
    SDL_Rect usable{0, 0, 1280, 960};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const PictureRect size = opening_size(usable.w, usable.h);
    window = SDL_CreateWindow(program, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window == nullptr) fail_to_open(program, "%s", SDL_GetError());
  }
  require_shown_window(window, program);
  return window;
}
