/*
 * Draws frames into an X window with plain X requests, scaling on the processor. Opening checks
 * that the visual's pixels can be written as 32-bit values and reports their format, in which the
 * caller must then supply its colours. Each present places the picture, brings the image and the
 * scale tables to its size, scales into the image, and sends the borders and the image. The image
 * and scale are kept between frames, so a steady window size costs no new setup.
 */
#include "host/sdl/x11/true_colour.h"

#include <X11/Xutil.h>

#include "host/sdl/x11/picture.h"
#include "picture/crisp_scale.h"

struct X11TrueColour {
  Display* display;
  Window window;
  Visual* visual;
  int depth;
  GC context;
  XImage* image;  // the picture's size; remade when it changes
  CrispScale scale;
};

X11TrueColour* open_x11_true_colour(SDL_Window* window, Uint32& pixel_format) {
  Display* display;
  Window x_window;
  XWindowAttributes attributes;
  if (!x11_window_attributes(window, display, x_window, attributes)) return nullptr;
  const Visual* visual = attributes.visual;
  if (visual->c_class != TrueColor || (attributes.depth != 24 && attributes.depth != 32)) return nullptr;
  pixel_format = SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(visual->red_mask),
                                            static_cast<Uint32>(visual->green_mask),
                                            static_cast<Uint32>(visual->blue_mask), 0);
  // The format lookup also knows layouts with other channel widths; a red mask of 0x3FF00000, ten
  // bits, is turned away here.
  const bool eight_bit_channels = visual->red_mask == 0xFF0000 || visual->red_mask == 0xFF;
  if (pixel_format == SDL_PIXELFORMAT_UNKNOWN || !eight_bit_channels) return nullptr;
  // The braces zero the members, so `image` starts null and the first present creates it.
  auto* path = new X11TrueColour{};
  path->display = display;
  path->window = x_window;
  path->visual = attributes.visual;
  path->depth = attributes.depth;
  path->context = XCreateGC(display, path->window, 0, nullptr);
  return path;
}

void close_x11_true_colour(X11TrueColour* path) {
  if (path == nullptr) return;
  if (path->image != nullptr) XDestroyImage(path->image);
  XFreeGC(path->display, path->context);
  delete path;
}

void x11_true_colour_present(X11TrueColour* path, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                             int width, int height) {
  if (width <= 0 || height <= 0) return;
  Screen* shown_on = DefaultScreenOfDisplay(path->display);
  const PictureRect picture = x11_picture_rect(width, height, WidthOfScreen(shown_on), HeightOfScreen(shown_on));
  // Must come before scaling, which writes straight into this buffer; without memory the frame is
  // skipped and the next present tries again.
  if (!size_x11_image(path->image, path->display, path->visual, path->depth, 4, picture.width, picture.height))
    return;
  // The scale remembers the size it was prepared for, so this runs again only after the picture
  // changes size.
  if (picture.width != path->scale.width || picture.height != path->scale.height)
    prepare_crisp_scale(path->scale, picture.width, picture.height);
  crisp_scale(path->scale, screen, colours, reinterpret_cast<std::uint8_t*>(path->image->data),
              path->image->bytes_per_line);
  // Pixel value 0 has no bits in any channel mask, which is black on a TrueColor visual.
  x11_fill_around(path->display, path->window, path->context, 0, width, height, picture);
  XPutImage(path->display, path->window, path->context, path->image, 0, 0, picture.x, picture.y,
            static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height));
  XSync(path->display, False);  // one frame in flight at most, as SDL's own presents
}
