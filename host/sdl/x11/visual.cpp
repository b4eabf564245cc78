/*
 * Picks an X visual by listing those of one class on the window's own screen and keeping the one a
 * caller's rank function scores highest. The two public functions differ only in the class they
 * ask for and the rank they pass. A result of 0 means that nothing suitable was found.
 */
#include "host/sdl/x11/visual.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace {

// The visual of the best rank above 0 among the visuals of `visual_class` on the screen of
// `window`, or 0.
template <typename Rank>
unsigned long best_visual(SDL_Window* window, int visual_class, Rank rank) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return 0;
  XVisualInfo wanted{};
  // The window's screen, not the display's default one, since a visual belongs to one screen.
  wanted.screen = XScreenNumberOfScreen(attributes.screen);
  wanted.c_class = visual_class;
  int count = 0;
  XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
  unsigned long best = 0;
  int best_rank = 0;
  for (int i = 0; i < count; ++i) {
    // Strictly greater, so a rank of 0 is never chosen and the first of equal visuals wins.
    if (rank(visuals[i]) > best_rank) {
      best = visuals[i].visualid;
      best_rank = rank(visuals[i]);
    }
  }
  if (visuals != nullptr) XFree(visuals);
  return best;
}

}  // namespace

unsigned long true_colour_visual(SDL_Window* window) {
  return best_visual(window, TrueColor, [](const XVisualInfo& visual) {
    const bool eight_bit_channels = visual.red_mask == 0xFF0000 && visual.green_mask == 0xFF00 &&
                                    visual.blue_mask == 0xFF;
    if (!eight_bit_channels) return 0;
    // With one visual of each depth, 24 scores 2 and beats 32, which scores 1.
    return visual.depth == 24 ? 2 : 1;
  });
}

unsigned long palette_visual(SDL_Window* window) {
  // The bool becomes rank 1 or 0, so the first visual that fits is taken.
  return best_visual(window, PseudoColor,
                     [](const XVisualInfo& visual) { return visual.depth == 8 && visual.colormap_size == 256; });
}
