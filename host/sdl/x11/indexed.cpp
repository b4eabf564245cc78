#include "host/sdl/x11/indexed.h"

#include <X11/Xutil.h>

#include <vector>

#include "host/sdl/x11/picture.h"
#include "picture/layout.h"

struct X11Indexed {
  Display* display;
  Window window;
  Visual* visual;
  bool shared;        // a screensaver's window: shared cells of its owner's colormap
  Colormap colormap;  // our own, every cell writable, entry e pixel value e; or the owner's
  GC context;
  XColor cells[256];
  bool cells_changed;
  unsigned char pixel_of[256];           // the pixel value showing each entry
  std::vector<unsigned long> allocated;  // the shared cells taken, given back when the palette changes
  unsigned char black;                   // the pixel value of the bars
  XImage* image;                         // the picture's size; remade when it changes
  std::vector<int> columns;              // the screen column under each picture column's centre
};

X11Indexed* open_x11_indexed(SDL_Window* window, bool foreign) {
  Display* display;
  Window x_window;
  XWindowAttributes attributes;
  if (!x11_window_attributes(window, display, x_window, attributes)) return nullptr;
  if (attributes.visual->c_class != PseudoColor || attributes.depth != 8 || attributes.visual->map_entries != 256)
    return nullptr;
  auto* indexed = new X11Indexed{};
  indexed->display = display;
  indexed->window = x_window;
  indexed->visual = attributes.visual;
  indexed->cells_changed = true;
  indexed->context = XCreateGC(display, indexed->window, 0, nullptr);
  if (foreign) {
    indexed->shared = true;
    indexed->colormap = attributes.colormap;
    return indexed;
  }
  // All 256 cells, as the DAC has: a shared colormap keeps some for other programs.
  indexed->colormap = XCreateColormap(display, indexed->window, attributes.visual, AllocAll);
  for (int entry = 0; entry < 256; ++entry) {
    indexed->cells[entry].pixel = static_cast<unsigned long>(entry);
    indexed->cells[entry].flags = DoRed | DoGreen | DoBlue;
    indexed->pixel_of[entry] = static_cast<unsigned char>(entry);
  }
  XSetWindowColormap(display, indexed->window, indexed->colormap);
  // A window manager installs the colormap of the window with the focus; without one, nobody does.
  XInstallColormap(display, indexed->colormap);
  return indexed;
}

void close_x11_indexed(X11Indexed* indexed) {
  if (indexed == nullptr) return;
  if (indexed->image != nullptr) XDestroyImage(indexed->image);
  XFreeGC(indexed->display, indexed->context);
  if (indexed->shared && !indexed->allocated.empty())
    XFreeColors(indexed->display, indexed->colormap, indexed->allocated.data(),
                static_cast<int>(indexed->allocated.size()), 0);
  if (!indexed->shared) XFreeColormap(indexed->display, indexed->colormap);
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

// Each entry as a shared cell of the owner's colormap; where the colormap has no cell left, the
// nearest colour it holds (the cells other programs have taken are read, not changed).
void share_cells(X11Indexed& indexed) {
  Display* display = indexed.display;
  if (!indexed.allocated.empty())
    XFreeColors(display, indexed.colormap, indexed.allocated.data(), static_cast<int>(indexed.allocated.size()),
                0);
  indexed.allocated.clear();
  XColor held[256];
  bool held_read = false;
  for (int entry = 0; entry < 256; ++entry) {
    XColor wanted = indexed.cells[entry];
    if (XAllocColor(display, indexed.colormap, &wanted) != 0) {
      indexed.allocated.push_back(wanted.pixel);
      indexed.pixel_of[entry] = static_cast<unsigned char>(wanted.pixel);
      continue;
    }
    if (!held_read) {
      for (int cell = 0; cell < 256; ++cell) held[cell].pixel = static_cast<unsigned long>(cell);
      XQueryColors(display, indexed.colormap, held, 256);
      held_read = true;
    }
    long best = -1;
    for (int cell = 0; cell < 256; ++cell) {
      const long red = (held[cell].red >> 8) - (wanted.red >> 8),
                 green = (held[cell].green >> 8) - (wanted.green >> 8),
                 blue = (held[cell].blue >> 8) - (wanted.blue >> 8);
      const long distance = red * red + green * green + blue * blue;
      if (best < 0 || distance < best) {
        best = distance;
        indexed.pixel_of[entry] = static_cast<unsigned char>(cell);
      }
    }
  }
}

}  // namespace

void x11_indexed_present(X11Indexed* indexed, const FrameBuffer& screen, int width, int height) {
  if (width <= 0 || height <= 0) return;
  Screen* shown_on = DefaultScreenOfDisplay(indexed->display);
  const PictureRect picture = x11_picture_rect(width, height, WidthOfScreen(shown_on), HeightOfScreen(shown_on));
  if (!size_x11_image(indexed->image, indexed->display, indexed->visual, 8, 1, picture.width, picture.height))
    return;
  if (indexed->cells_changed && indexed->shared) {
    share_cells(*indexed);
    indexed->black = indexed->pixel_of[black_cell(*indexed)];
    indexed->cells_changed = false;
  } else if (indexed->cells_changed) {
    XStoreColors(indexed->display, indexed->colormap, indexed->cells, 256);
    indexed->black = black_cell(*indexed);
    indexed->cells_changed = false;
  }
  auto* pixels = reinterpret_cast<unsigned char*>(indexed->image->data);
  const int pitch = indexed->image->bytes_per_line;
  if (static_cast<int>(indexed->columns.size()) != picture.width) {
    indexed->columns.resize(picture.width);
    for (int x = 0; x < picture.width; ++x) indexed->columns[x] = (2 * x + 1) * kScreenWidth / (2 * picture.width);
  }
  const int* columns = indexed->columns.data();
  const unsigned char* pixel_of = indexed->pixel_of;
  for (int y = 0; y < picture.height; ++y) {
    unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    const std::uint8_t* source = screen + (2 * y + 1) * kScreenHeight / (2 * picture.height) * kScreenWidth;
    for (int x = 0; x < picture.width; ++x) row[x] = pixel_of[source[columns[x]]];
  }
  x11_fill_around(indexed->display, indexed->window, indexed->context, indexed->black, width, height, picture);
  XPutImage(indexed->display, indexed->window, indexed->context, indexed->image, 0, 0, picture.x, picture.y,
            static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height));
  XSync(indexed->display, False);  // one frame in flight at most, as SDL's own presents
}
