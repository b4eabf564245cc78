// Drawing into a window that another program made and owns: the window a screensaver hands its
// hack (XSCREENSAVER_WINDOW or -window-id), or the root window (-root). window_open.cpp adopts it
// in place of opening a window of its own, sdl_host.cpp asks at every frame whether it still
// exists, and the X error handler (errors.cpp) whether an error comes of its going away. The
// window's attributes, cursor, title and properties stay as its owner set them; only its size is
// followed.
#pragma once

#include <SDL.h>

#include <string>

typedef struct _XDisplay Display;

// A window named from outside: how messages name it (`XSCREENSAVER_WINDOW="..."`, `-window-id
// "..."`, `-root`) and its id as text; a null id is the root window of the default screen.
struct NamedWindow {
  std::string named;
  const char* id = nullptr;
};

// The window as an SDL window on SDL's X connection, or nullptr with `reason` set to one line
// saying why: not an id, no such window, a window that cannot be drawn in, not X11; or gone while
// it was taken up, when foreign_window_gone() is already true (the owner's stop, not a failure).
SDL_Window* adopt_foreign_window(const NamedWindow& window, std::string& reason);

// True once the adopted window has been destroyed (or its X server says it no longer exists).
bool foreign_window_gone();

// Whether an X error on `display` about `resource` comes of the adopted window having gone; it
// is then noted gone. Called from the X error handler; false when no window is adopted.
bool foreign_window_explains_error(Display* display, unsigned long resource, int error_code);

// Closes the watch on the adopted window; after SDL has let go of it.
void release_foreign_window();
