// The picture in an X window that this host draws with its own requests (the palette display's
// window, indexed.h, and a screensaver's window too large for one surface, true_colour.h):
// where it goes, the image it goes out in, and the black around it. Only the picture goes out as
// an image.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include "picture/layout.h"

// The X display and window behind `window` and the window's attributes; false when it is no X
// window, or no longer exists.
bool x11_window_attributes(SDL_Window* window, Display*& display, Window& x_window, XWindowAttributes& attributes);

// The picture in a window of `width` x `height` pixels on a screen of `screen_width` x
// `screen_height`: letterboxed as ever, except in a window whose pixels would pass 2^31 bytes at
// four a pixel, where it is the largest whole-number enlargement of the 320x240 picture that the
// screen can show (at least 1), centred; such a window is mostly off any screen.
PictureRect x11_picture_rect(int width, int height, int screen_width, int screen_height);

// Fills the window outside `picture` with pixel value `black`.
void x11_fill_around(Display* display, Window window, GC context, unsigned long black, int width, int height,
                     const PictureRect& picture);

// `image` made a `width` x `height` ZPixmap of `bytes_per_pixel` (1 or 4) a pixel, rows unpadded,
// for `visual` at `depth`; kept as it is when already that size. False, `image` null, when no
// memory can be had for it.
bool size_x11_image(XImage*& image, Display* display, Visual* visual, int depth, int bytes_per_pixel, int width,
                    int height);
