// A window's icons through Xlib, every size in one _NET_WM_ICON property, which is where title
// bars, task bars and window switchers read them (SDL's own call sets one size). window_icon.cpp
// calls it for the program's own window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// One icon: rows of 0xAARRGGBB pixels, alpha not premultiplied, as the property holds them.
struct IconPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

// Sets `icons` (smallest first) on `window`, as many as one request to its server can carry;
// nothing where it is no X window or there is no icon.
void set_x11_icons(SDL_Window* window, const std::vector<IconPicture>& icons);
