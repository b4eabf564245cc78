// The X visual for a window the processor can draw into. Some X displays give a window on the
// visual SDL picks no surface SDL can describe: 10 bits a channel, offering TrueColor visuals
// with 8-bit channels beside it, or 8 bits a pixel, offering a PseudoColor (palette) visual;
// presenter.cpp then opens its window again on one of those.
#pragma once

#include <SDL.h>

// The id of a TrueColor visual with 8-bit channels (depth 24, else 32) on the screen of `window`'s
// X display; 0 when the window is not an X window or the display has none.
unsigned long true_colour_visual(SDL_Window* window);

// The id of an 8-bit PseudoColor visual with 256 colormap cells, likewise.
unsigned long palette_visual(SDL_Window* window);
