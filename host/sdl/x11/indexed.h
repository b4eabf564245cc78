// Drawing by palette index, for an X window on an 8-bit PseudoColor visual (an 8-bit display),
// which SDL gives no surface: the 256 DAC entries become the cells of the window's own colormap
// (in a screensaver's window, which keeps the colormap its owner gave it, each entry takes a
// shared cell of that colormap, or the nearest colour it already holds) and each frame goes out
// as one 8-bit image, enlarged pixel by pixel (an index cannot be blended, so the smooth part of
// the crisp scale is left out).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/screen_map.h"
#include "picture/palette_dac.h"

struct X11Indexed;

// Null unless `window` is an X window on an 8-bit PseudoColor visual and its colours can be had;
// a `foreign` window's attributes, its colormap among them, are left as they are.
X11Indexed* open_x11_indexed(SDL_Window* window, bool foreign);
void close_x11_indexed(X11Indexed* indexed);

// Entry `entry` of the colormap; stored with the next present.
void x11_indexed_colour(X11Indexed* indexed, int entry, Colour8 colour);

// The screen letterboxed into the window's `width` x `height` pixels, bars black.
void x11_indexed_present(X11Indexed* indexed, const FrameBuffer& screen, int width, int height);
