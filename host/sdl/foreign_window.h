// Drawing into a window that another program made and owns: the window a screensaver hands its
// hack in XSCREENSAVER_WINDOW. window_open.cpp adopts it in place of opening a window of its own,
// and sdl_host.cpp asks at every frame whether it still exists. The window's attributes, cursor,
// title and properties stay as its owner set them; only its size is followed.
#pragma once

#include <SDL.h>

#include <string>

// The window named by `value` (the variable's text) as an SDL window on SDL's X connection, or
// nullptr with `reason` set to one line saying why: not an id, no such window, not X11.
SDL_Window* adopt_foreign_window(const char* value, std::string& reason);

// True once the adopted window has been destroyed (or its X server says it no longer exists).
bool foreign_window_gone();

// Closes the watch on the adopted window; after SDL has let go of it.
void release_foreign_window();
