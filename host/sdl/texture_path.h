// The window drawn by an SDL renderer in two texture passes: the screen through the colour table
// into a 320x200 texture, that prescaled by a whole factor (nearest neighbour) into a second, and
// the second scaled linearly into the letterboxed 4:3 picture: the crisp scale on a graphics
// processor. Used where the user names a renderer or the window has no surface; presenter.cpp
// opens it and runs it at every frame.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/screen_map.h"

struct TexturePath {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* screen_texture = nullptr;  // the screen through the colour table, 320x200
  SDL_Texture* prescaled = nullptr;       // the screen enlarged by a whole factor, pixels kept square
  int prescale = 0;                       // that factor
  int max_texture_width = 0;              // 0: the renderer names no limit
};

// A renderer for `window` and its textures, in ARGB8888; false with nothing left open.
bool open_texture_path(TexturePath& path, SDL_Window* window);

void present_in_textures(TexturePath& path, const FrameBuffer& screen, const std::uint32_t (&colours)[256]);

void close_texture_path(TexturePath& path);
