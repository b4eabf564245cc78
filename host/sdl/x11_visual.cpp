/*
 * Picks a TrueColor visual on the window's own screen by ranking those the X server lists, and
 * returns 0 in a build without SDL's X11 driver.
 */
#include "host/sdl/x11_visual.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

unsigned long true_colour_visual(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return 0;
  XVisualInfo wanted{};
  wanted.screen = XScreenNumberOfScreen(attributes.screen);
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
  // The two 8-bit layouts score far above any plain depth, so a 10-bit visual of depth 30 scores
  // 30 and wins only when neither is offered.
  auto rank = [](const XVisualInfo& visual) {
    const bool eight_bit_channels =
        visual.red_mask == 0xFF0000 && visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF;
    if (eight_bit_channels && visual.depth == 24) return 1000;
    if (eight_bit_channels && visual.depth == 32) return 999;
    return visual.depth;
  };
  unsigned long best = 0;
  int best_rank = 0;
  for (int i = 0; i < count; ++i) {
    // Strictly greater, so the first of equally ranked visuals is kept. A null list comes with a
    // count of 0 and skips the loop.
    if (rank(visuals[i]) > best_rank) {
      best = visuals[i].visualid;
      best_rank = rank(visuals[i]);
    }
  }
  if (visuals != nullptr) XFree(visuals);
  return best;
#else
  (void)window;
  return 0;
#endif
}
