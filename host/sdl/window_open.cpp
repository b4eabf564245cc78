#include "host/sdl/window_open.h"

#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/sdl/command_line.h"
#include "host/sdl/open_failure.h"
#include "host/sdl/session_bus.h"
#include "host/sdl/x11/errors.h"
#include "host/sdl/x11/foreign_window.h"
#include "host/sdl/x11/window_id.h"
#include "picture/layout.h"
#include "text/escape_text.h"

namespace {

// Opens the SDL video subsystem or ends the process naming the reason.
void start_video(const char* program) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM end the effect like Esc
  settle_session_bus();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Without WAYLAND_DISPLAY a Wayland probe can only fail, and its client library says so on
  // standard error; leaving it out keeps a failure to the one line below.
  if (requested == nullptr && wayland == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  // Before SDL starts: its X driver keeps the handler it finds, calls it after its own, and puts
  // it back when it closes its connection, whose last errors then still reach ours.
  catch_x_errors(program);
  if (SDL_Init(SDL_INIT_VIDEO) != 0 && requested != nullptr)
    fail_to_open(program, "the video driver \"%s\" cannot start (%s)", escape_text(requested).c_str(),
                 escape_text(SDL_GetError()).c_str());
  if (SDL_GetCurrentVideoDriver() == nullptr) fail_to_show(program);  // SDL_Init failed
  // The window's surface is the processor path. Wayland gives windows no pixels of their own, so
  // there SDL keeps the surface in a texture shown pixel for pixel: cheaper than a renderer's scale.
  const bool wayland_window = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, wayland_window ? "1" : "0");
}

// A window that no window system holds (dummy, offscreen, evdev and whatever comes next) is
// never seen: such a driver is refused by what it is, not by its name.
void require_shown_window(SDL_Window* window, const char* program) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem != SDL_SYSWM_UNKNOWN) return;
  fail_to_show(program);
}

// The window to draw in instead of one of our own: the one -window-id names, else the one the
// screensaver names in its variable, else with -root the root window; none for a window of our own.
std::optional<NamedWindow> named_window(const char* program) {
  const HackSwitches& switches = command_line_switches();
  if (switches.window_id_missing)
    fail_to_open(program, "-window-id needs a window id (decimal, or hexadecimal after 0x)");
  if (switches.window_id != nullptr)
    return NamedWindow{"-window-id \"" + escape_text(switches.window_id) + "\"", switches.window_id};
  if (const char* variable = std::getenv(kForeignWindowVariable))
    return NamedWindow{std::string(kForeignWindowVariable) + "=\"" + escape_text(variable) + "\"", variable};
  if (switches.root) return NamedWindow{"-root", nullptr};
  return std::nullopt;
}

}  // namespace

SDL_Window* open_window(const char* program, bool& foreign) {
  const std::optional<NamedWindow> named = named_window(program);
  foreign = named.has_value();
  // The window a screensaver names is an X window, even on a desktop that also offers Wayland.
  if (foreign && std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  start_video(program);
  SDL_Window* window = nullptr;
  if (foreign) {
    std::string reason;
    window = adopt_foreign_window(*named, reason);
    if (window == nullptr) fail_to_open(program, "%s", reason.c_str());
  } else {
    SDL_Rect usable{0, 0, 1280, 960};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const PictureRect size = opening_size(usable.w, usable.h);
    window = SDL_CreateWindow(program, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window == nullptr) fail_to_open(program, "%s", escape_text(SDL_GetError()).c_str());
  }
  require_shown_window(window, program);
  return window;
}
