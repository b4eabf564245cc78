#include "host/sdl/presenter.h"

#include <string>

#include "host/sdl/open_failure.h"
#include "host/sdl/x11/visual.h"

namespace {

// The crisp scale mixes pixels byte by byte: four 8-bit channels, whatever their order.
bool has_four_byte_channels(Uint32 format) {
  return SDL_PIXELTYPE(format) == SDL_PIXELTYPE_PACKED32 && SDL_PIXELLAYOUT(format) == SDL_PACKEDLAYOUT_8888;
}

// A renderer the user asked for by name (SDL_RENDER_DRIVER, as a variable or a hint), other than
// the software one, which draws into the same window surface the processor path does.
bool renderer_requested() {
  const char* name = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return name != nullptr && *name != '\0' && SDL_strcasecmp(name, "software") != 0;
}

bool open_renderer(Presenter& presenter, SDL_Window* window) {
  if (!open_texture_path(presenter.textures, window)) return false;
  presenter.colour_format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
  return true;
}

// Opens the window again, as it was, on X visual `visual` (0: none to try, false). Not where the
// user chose the visual.
bool reopen_on_visual(SDL_Window*& window, unsigned long visual) {
  static const bool visual_chosen_by_user = SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID) != nullptr;
  if (visual == 0 || visual_chosen_by_user) return false;
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
  const std::string title = SDL_GetWindowTitle(window);
  int x, y, width, height;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  const Uint32 flags =
      SDL_GetWindowFlags(window) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  SDL_DestroyWindow(window);
  window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
  return window != nullptr;
}

}  // namespace

// The window's own surface, drawn by the processor at the cost of writing each pixel once: no
// OpenGL context is made to be thrown away, and a software OpenGL would cost more than this path.
// Textures where the user names a renderer, or where the video driver gives windows no surface.
// A foreign window is never opened again nor given a renderer, which may reload it for OpenGL and
// rewrite its title, nor a colormap of ours; where SDL gives it no surface it is drawn with
// requests of our own.
void open_presenter(Presenter& presenter, SDL_Window*& window, bool window_is_foreign, const char* program) {
  if (!window_is_foreign && renderer_requested() && open_renderer(presenter, window)) return;
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  // A surface of palette indices has a palette of SDL's own, not the window's colormap: drawn into,
  // it shows one colour.
  if (surface != nullptr && SDL_ISPIXELFORMAT_INDEXED(surface->format->format)) surface = nullptr;
  // Where the visual SDL picked gives no surface: 8-bit channels on another visual, else the
  // palette as the colormap of a window on a palette visual.
  if (surface == nullptr && !window_is_foreign && reopen_on_visual(window, true_colour_visual(window)))
    surface = SDL_GetWindowSurface(window);
  if (window == nullptr) fail_to_open(program, "%s", SDL_GetError());
  X11Indexed*& indexed = presenter.indexed;
  if (surface == nullptr && (indexed = open_x11_indexed(window, window_is_foreign)) == nullptr &&
      !window_is_foreign && reopen_on_visual(window, palette_visual(window)))
    indexed = open_x11_indexed(window, false);
  if (window == nullptr) fail_to_open(program, "%s", SDL_GetError());
  if (indexed != nullptr) {
    presenter.colour_format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    return;
  }
  if (surface != nullptr) {
    open_surface_path(presenter.surface);
    const Uint32 format = surface->format->format;
    presenter.colour_format =
        SDL_AllocFormat(has_four_byte_channels(format) ? format : Uint32{SDL_PIXELFORMAT_ARGB8888});
    return;
  }
  const std::string no_surface = SDL_GetError();
  Uint32 pixel_format = SDL_PIXELFORMAT_UNKNOWN;
  if (window_is_foreign && (presenter.true_colour = open_x11_true_colour(window, pixel_format)) != nullptr) {
    presenter.colour_format = SDL_AllocFormat(pixel_format);
    return;
  }
  if (window_is_foreign) fail_to_open(program, "the window has no surface (%s)", no_surface.c_str());
  if (!open_renderer(presenter, window))
    fail_to_open(program, "the window has neither a surface (%s) nor a renderer (%s)", no_surface.c_str(),
                 SDL_GetError());
}

void reset_presenter_colours(Presenter& presenter) {
  for (std::uint32_t& colour : presenter.colours) colour = SDL_MapRGB(presenter.colour_format, 0, 0, 0);
  if (presenter.indexed != nullptr)
    for (int entry = 0; entry < 256; ++entry) x11_indexed_colour(presenter.indexed, entry, Colour8{0, 0, 0});
}

void show_colour(Presenter& presenter, int entry, Colour8 colour) {
  presenter.colours[entry] = SDL_MapRGB(presenter.colour_format, colour.red, colour.green, colour.blue);
  if (presenter.indexed != nullptr) x11_indexed_colour(presenter.indexed, entry, colour);
}

void present_screen(Presenter& presenter, SDL_Window* window, const FrameBuffer& screen) {
  int width, height;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  if (presenter.indexed != nullptr) {
    x11_indexed_present(presenter.indexed, screen, width, height);
  } else if (presenter.true_colour != nullptr) {
    x11_true_colour_present(presenter.true_colour, screen, presenter.colours, width, height);
  } else if (presenter.textures.renderer != nullptr) {
    present_in_textures(presenter.textures, screen, presenter.colours);
  } else {
    present_in_surface(presenter.surface, window, screen, presenter.colours, presenter.colour_format->format);
  }
}

void close_presenter(Presenter& presenter) {
  close_texture_path(presenter.textures);
  close_surface_path(presenter.surface);
  close_x11_indexed(presenter.indexed);
  presenter.indexed = nullptr;
  close_x11_true_colour(presenter.true_colour);
  presenter.true_colour = nullptr;
  if (presenter.colour_format != nullptr) SDL_FreeFormat(presenter.colour_format);
  presenter.colour_format = nullptr;
}
