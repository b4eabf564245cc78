// How the desktop window is drawn, chosen once when it opens: the window's surface by the
// processor (surface_path.h) where the window has one, textures where the user names a renderer
// or it has none (texture_path.h), and the palette as the window's colormap on an 8-bit display
// (x11/indexed.h), the window opened again on another X visual where SDL's first gives no surface.
// A screensaver's window too large for a surface is drawn with requests of our own (x11/true_colour.h).
// sdl_host.cpp opens it at set_graphics_mode, hands it each palette entry and every frame.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <variant>

#include "core/screen_map.h"
#include "host/sdl/surface_path.h"
#include "host/sdl/texture_path.h"
#include "host/sdl/x11/indexed.h"
#include "host/sdl/x11/true_colour.h"
#include "picture/palette_dac.h"

// The path the window is drawn by, with what it holds: chosen once, when the window opens
// (std::monostate before that and once closed).
using DrawingPath = std::variant<std::monostate, SurfacePath, TexturePath, X11Indexed*, X11TrueColour*>;

struct Presenter {
  DrawingPath path;
  std::uint32_t colours[256];                // the palette widened to 8 bits a channel, in colour_format
  SDL_PixelFormat* colour_format = nullptr;  // the pixels of the path's picture
};

// Chooses and opens the path for `window`, which it may replace by the same window on another
// visual (never a foreign one: that keeps every attribute it was given); ends the process, saying
// why, when nothing can draw it. `presenter` stays where it is until closed.
void open_presenter(Presenter& presenter, SDL_Window*& window, bool window_is_foreign, const char* program);

// Every entry black, as after a mode switch.
void reset_presenter_colours(Presenter& presenter);

void show_colour(Presenter& presenter, int entry, Colour8 colour);

void present_screen(Presenter& presenter, SDL_Window* window, const FrameBuffer& screen);

void close_presenter(Presenter& presenter);
