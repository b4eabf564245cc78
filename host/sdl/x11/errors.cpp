#include "host/sdl/x11/errors.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "host/sdl/x11/foreign_window.h"

namespace {

const char* shown_program = "";

// The process ends inside the handler with _Exit: the connection it would close on the way out
// is the one that failed, and Xlib's lock may be held around a handler.
int on_x_error(Display* display, XErrorEvent* error) {
  if (foreign_window_explains_error(display, error->resourceid, error->error_code)) return 0;
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "%s: the X server refused a request: %s (request %d.%d)\n", shown_program, text,
               error->request_code, error->minor_code);
  std::_Exit(1);
}

int on_x_connection_lost(Display* display) {
  std::fprintf(stderr, "%s: the connection to the X display %s was lost\n", shown_program, DisplayString(display));
  std::_Exit(1);
}

}  // namespace

void catch_x_errors(const char* program) {
  shown_program = program;
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_connection_lost);
}
