// A screensaver's window too large for SDL to give it a surface (more than 2^31 bytes of
// pixels), drawn by the processor with requests of our own: the crisp picture at the size
// x11_picture_rect gives, sent as one image, black around it. A foreign window never gets a
// renderer, which would reload it for OpenGL; presenter.cpp opens this path instead.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/screen_map.h"

struct X11TrueColour;

// Null unless `window` is an X window on a TrueColor visual of four 8-bit channels in 32-bit
// pixels; `pixel_format` is then set to the SDL format its colours are written in.
X11TrueColour* open_x11_true_colour(SDL_Window* window, Uint32& pixel_format);
void close_x11_true_colour(X11TrueColour* path);

// The screen as the crisp picture in the window's `width` x `height` pixels; `colours` are in
// the format open_x11_true_colour named.
void x11_true_colour_present(X11TrueColour* path, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                             int width, int height);
