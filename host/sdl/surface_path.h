// The window's own surface, drawn by the processor: the crisp scale streamed straight into the
// surface's memory, leaving the picture rows whose screen rows have not changed since the last
// present; where the window's pixels are not four 8-bit channels, the picture is scaled into an
// ARGB8888 staging surface that SDL converts. The usual path; presenter.cpp opens it and runs it
// at every frame.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/screen_map.h"
#include "picture/crisp_scale.h"
#include "picture/layout.h"

// What the window's surface memory holds from the last present, so that picture rows whose
// screen rows have not changed are not written again (a quarter of them, in these effects).
// Any window event (a resize makes SDL replace the surface) forgets it.
struct KeptPicture {
  bool valid = false;
  const void* pixels = nullptr;
  int pitch = 0;
  PictureRect picture{};
  FrameBuffer screen;
  std::uint32_t colours[256];
};

struct SurfacePath {
  CrispScale scale;
  SDL_Surface* staging = nullptr;  // the picture in ARGB8888, for a window of another format
  KeptPicture kept;
};

// Starts watching the window's events for the kept picture; `path` stays where it is until closed.
void open_surface_path(SurfacePath& path);

// `colour_format` is the format `colours` are in: the surface's own, or ARGB8888 for staging.
void present_in_surface(SurfacePath& path, SDL_Window* window, const FrameBuffer& screen,
                        const std::uint32_t (&colours)[256], Uint32 colour_format);

void close_surface_path(SurfacePath& path);
