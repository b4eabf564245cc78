/*
 * Finds the X window behind an SDL window, places the picture in it, paints the black around that
 * place and keeps an image buffer of the requested size. The rectangle comes first: the image is
 * sized to it and the fill goes around it, so borders and picture meet without overlapping.
 */
#include "host/sdl/x11/picture.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

bool x11_window_attributes(SDL_Window* window, Display*& display, Window& x_window,
                           XWindowAttributes& attributes) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  x_window = info.info.x11.window;
  return XGetWindowAttributes(display, x_window, &attributes) != 0;
}

PictureRect x11_picture_rect(int width, int height, int screen_width, int screen_height) {
  // Multiplied as long long because the product can pass the int range: 23170 x 23170 at four
  // bytes is 2147395600 and still fits, one more pixel each way does not.
  if (static_cast<long long>(width) * height * 4 <= INT_MAX) return letterbox(width, height);
  const int fit_width = std::min(width, screen_width), fit_height = std::min(height, screen_height);
  // A 30000 x 20000 window on a 1920 x 1080 screen gives min(6, 4) = 4, hence a 1280 x 960 picture
  // at 14360, 9520.
  const int factor = std::max(1, std::min(fit_width / 320, fit_height / 240));
  const int picture_width = 320 * factor, picture_height = 240 * factor;
  return {(width - picture_width) / 2, (height - picture_height) / 2, picture_width, picture_height};
}

void x11_fill_around(Display* display, Window window, GC context, unsigned long black, int width, int height,
                     const PictureRect& picture) {
  // XRectangle has 16-bit fields, so an unclamped value would wrap; a negative length becomes 0,
  // an empty strip.
  const auto side = [](int length) { return static_cast<unsigned short>(std::clamp(length, 0, 65535)); };
  const auto place = [](int at) { return static_cast<short>(std::clamp(at, -32768, 32767)); };
  const int right = picture.x + picture.width, bottom = picture.y + picture.height;
  XRectangle around[4] = {
      {0, 0, side(width), side(picture.y)},                                         // above
      {0, place(bottom), side(width), side(height - bottom)},                       // below
      {0, place(picture.y), side(picture.x), side(picture.height)},                 // left
      {place(right), place(picture.y), side(width - right), side(picture.height)},  // right
  };
  XSetForeground(display, context, black);
  XFillRectangles(display, window, context, around, 4);
}

bool size_x11_image(XImage*& image, Display* display, Visual* visual, int depth, int bytes_per_pixel, int width,
                    int height) {
  if (image != nullptr && image->width == width && image->height == height) return true;
  // This frees the pixel buffer too, and the pointer is cleared so that a failure below leaves no
  // dangling image.
  if (image != nullptr) XDestroyImage(image);
  image = nullptr;
  auto* pixels = static_cast<char*>(std::malloc(static_cast<std::size_t>(width) * height * bytes_per_pixel));
  if (pixels == nullptr) return false;
  image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, pixels,
                       static_cast<unsigned>(width), static_cast<unsigned>(height), 8 * bytes_per_pixel,
                       width * bytes_per_pixel);
  // The image owns the buffer only once it has been created.
  if (image == nullptr) std::free(pixels);
  return image != nullptr;
}
