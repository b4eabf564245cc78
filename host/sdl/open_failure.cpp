#include "host/sdl/open_failure.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/display_port.h"
#include "text/escape_text.h"
#include "host/sdl/x11/foreign_window.h"

void fail_to_open(const char* program, const char* reason, ...) {
  // A screensaver's window destroyed while the program took it up is its stop, not a failure.
  if (foreign_window_gone()) exit_process(0);
  std::fprintf(stderr, "%s: cannot open a window: ", program);
  va_list arguments;
  va_start(arguments, reason);
  std::vfprintf(stderr, reason, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
  exit_process(1);
}

void fail_to_show(const char* program) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (requested != nullptr)
    fail_to_open(program, "the video driver \"%s\" shows nothing",
                 escape_text(SDL_GetCurrentVideoDriver()).c_str());
  if (display == nullptr && wayland == nullptr)
    fail_to_open(program, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  // The variables are the user's text: escaped, so a control character cannot reach the terminal.
  fail_to_open(program, "the display cannot be opened (DISPLAY=%s, WAYLAND_DISPLAY=%s)",
               display != nullptr ? escape_text(display).c_str() : "unset",
               wayland != nullptr ? escape_text(wayland).c_str() : "unset");
}
