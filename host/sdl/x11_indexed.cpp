#include "host/sdl/x11_indexed.h"

#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture/layout.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>

struct X11Indexed {
  Display* display;
  Window window;
  Colormap colormap;  // the window's own, every cell writable: entry e is pixel value e
  GC context;
  XColor cells[256];
  bool cells_changed;
  unsigned char black;  // the pixel value of the bars
  XImage* image;        // the window's size; remade when the window's size changes
  std::vector<int> columns;  // the screen column under each picture column's centre
};

X11Indexed* open_x11_indexed(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return nullptr;
  if (attributes.visual->c_class != PseudoColor || attributes.depth != 8 || attributes.visual->map_entries != 256)
    return nullptr;
  auto* indexed = new X11Indexed{};
  indexed->display = display;
  indexed->window = info.info.x11.window;
  // All 256 cells, as the DAC has: a shared colormap keeps some for other programs.
  indexed->colormap = XCreateColormap(display, indexed->window, attributes.visual, AllocAll);
  for (int entry = 0; entry < 256; ++entry) {
    indexed->cells[entry].pixel = static_cast<unsigned long>(entry);
    indexed->cells[entry].flags = DoRed | DoGreen | DoBlue;
  }
  indexed->cells_changed = true;
  XSetWindowColormap(display, indexed->window, indexed->colormap);
  // A window manager installs the colormap of the window with the focus; without one, nobody does.
  XInstallColormap(display, indexed->colormap);
  indexed->context = XCreateGC(display, indexed->window, 0, nullptr);
  return indexed;
}

void close_x11_indexed(X11Indexed* indexed) {
  if (indexed == nullptr) return;
  if (indexed->image != nullptr) XDestroyImage(indexed->image);
  XFreeGC(indexed->display, indexed->context);
  XFreeColormap(indexed->display, indexed->colormap);
  delete indexed;
}

void x11_indexed_colour(X11Indexed* indexed, int entry, Colour8 colour) {
  XColor& cell = indexed->cells[entry];
  cell.red = static_cast<unsigned short>(colour.red * 257);
  cell.green = static_cast<unsigned short>(colour.green * 257);
  cell.blue = static_cast<unsigned short>(colour.blue * 257);
  indexed->cells_changed = true;
}

namespace {

// Every cell is the program's, so the bars take the highest entry that is black (the effects
// leave the top of the palette black), else entry 0.
unsigned char black_cell(const X11Indexed& indexed) {
  for (int entry = 255; entry >= 0; --entry) {
    const XColor& cell = indexed.cells[entry];
    if (cell.red == 0 && cell.green == 0 && cell.blue == 0) return static_cast<unsigned char>(entry);
  }
  return 0;
}

bool size_image(X11Indexed& indexed, int width, int height) {
  if (indexed.image != nullptr && indexed.image->width == width && indexed.image->height == height) return true;
  if (indexed.image != nullptr) XDestroyImage(indexed.image);
  indexed.image = nullptr;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(indexed.display, indexed.window, &attributes) == 0) return false;
  auto* pixels = static_cast<char*>(std::malloc(static_cast<std::size_t>(width) * height));
  if (pixels == nullptr) return false;
  indexed.image = XCreateImage(indexed.display, attributes.visual, 8, ZPixmap, 0, pixels,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 8, width);
  if (indexed.image == nullptr) std::free(pixels);
  return indexed.image != nullptr;
}

}  // namespace

void x11_indexed_present(X11Indexed* indexed, const FrameBuffer& screen, int width, int height) {
  if (width <= 0 || height <= 0 || !size_image(*indexed, width, height)) return;
  if (indexed->cells_changed) {
    XStoreColors(indexed->display, indexed->colormap, indexed->cells, 256);
    indexed->black = black_cell(*indexed);
    indexed->cells_changed = false;
  }
  const PictureRect picture = letterbox(width, height);
  const unsigned char black = indexed->black;
  auto* pixels = reinterpret_cast<unsigned char*>(indexed->image->data);
  const int pitch = indexed->image->bytes_per_line;
  if (static_cast<int>(indexed->columns.size()) != picture.width) {
    indexed->columns.resize(picture.width);
    for (int x = 0; x < picture.width; ++x) indexed->columns[x] = (2 * x + 1) * kScreenWidth / (2 * picture.width);
  }
  const int* columns = indexed->columns.data();
  for (int y = 0; y < height; ++y) {
    unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    const int picture_row = y - picture.y;
    if (picture_row < 0 || picture_row >= picture.height) {
      std::memset(row, black, static_cast<std::size_t>(width));
      continue;
    }
    const std::uint8_t* source = screen + (2 * picture_row + 1) * kScreenHeight / (2 * picture.height) * kScreenWidth;
    std::memset(row, black, static_cast<std::size_t>(width));
    for (int x = 0; x < picture.width; ++x) row[picture.x + x] = source[columns[x]];
  }
  XPutImage(indexed->display, indexed->window, indexed->context, indexed->image, 0, 0, 0, 0,
            static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(indexed->display, False);  // one frame in flight at most, as SDL's own presents
}

#else

X11Indexed* open_x11_indexed(SDL_Window*) { return nullptr; }
void close_x11_indexed(X11Indexed*) {}
void x11_indexed_colour(X11Indexed*, int, Colour8) {}
void x11_indexed_present(X11Indexed*, const FrameBuffer&, int, int) {}

#endif
