// The X visual for a window the processor can draw into. Some X displays (10 bits a channel)
// give a window on their default visual no surface SDL can describe, while offering TrueColor
// visuals with 8-bit channels beside it; sdl_host.cpp then opens its window on one of those.
#pragma once

#include <SDL.h>

// The id of a TrueColor visual on the screen of `window`'s X display: 8 bits a channel (depth 24,
// then 32) where there is one, else the deepest TrueColor; 0 when the window is not an X window
// or the display has none.
unsigned long true_colour_visual(SDL_Window* window);
