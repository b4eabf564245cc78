// The program's own icon on its window, for title bars and task bars: the PNG files the package
// installs in the icon theme, compiled into the executable at build time (embed_icons.cmake)
// so the window shows it wherever the program runs from. sdl_host.cpp gives it to the program's
// own window once frame 0 is shown; a screensaver's window keeps whatever its owner set.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <span>

struct EmbeddedPng {
  const unsigned char* bytes;
  std::size_t size;
};

// The program's icons, smallest first; none in a build without bumpshot, which draws them.
// Defined in the source embed_icons.cmake writes for each program.
std::span<const EmbeddedPng> window_icon_files();

// Sets the program's icons on `window`, every size, where the video driver has a way: on X11 the
// window's _NET_WM_ICON property. SDL's Wayland driver has none, so a compositor there finds the
// icon through the menu entry whose name is the window's app id, the program's name.
void show_program_icon(SDL_Window* window);
