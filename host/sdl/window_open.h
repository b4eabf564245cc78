// Opening the desktop window: the SDL video subsystem started (the session bus settled first, and
// no Wayland probe where it can only fail), then the program's own window, sized to the desktop
// and hidden until its first frame, or the window a screensaver names. sdl_host.cpp calls it at
// set_graphics_mode; where no window can be shown it ends the process, saying why.
#pragma once

#include <SDL.h>

// The window to draw in; `foreign` is set when it is a screensaver's, drawn into but never changed.
SDL_Window* open_window(const char* program, bool& foreign);
