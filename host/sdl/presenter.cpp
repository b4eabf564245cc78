#include "host/sdl/presenter.h"

#include <string>
#include <variant>

#include "host/sdl/open_failure.h"
#include "host/sdl/x11/visual.h"

namespace {

// One call per drawing path, for std::visit.
template <typename... Call>
struct Paths : Call... {
  using Call::operator()...;
};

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

bool open_textures(Presenter& presenter, SDL_Window* window) {
  TexturePath& textures = presenter.path.emplace<TexturePath>();
  if (!open_texture_path(textures, window)) {
    presenter.path = std::monostate{};
    return false;
  }
  presenter.colour_format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
  return true;
}

void use_surface(Presenter& presenter, const SDL_Surface& surface) {
  open_surface_path(presenter.path.emplace<SurfacePath>());
  const Uint32 format = surface.format->format;
  presenter.colour_format = SDL_AllocFormat(has_four_byte_channels(format) ? format
                                                                           : Uint32{SDL_PIXELFORMAT_ARGB8888});
}

// The window's surface, or null where it has none the processor can draw into: a surface of
// palette indices has a palette of SDL's own, not the window's colormap, and drawn into shows
// one colour.
const SDL_Surface* drawable_surface(SDL_Window* window) {
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface != nullptr && SDL_ISPIXELFORMAT_INDEXED(surface->format->format)) return nullptr;
  return surface;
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
  const Uint32 flags = SDL_GetWindowFlags(window) &
                       (SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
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
// requests of our own. The paths are tried in that order and the first that opens is the one.
void open_presenter(Presenter& presenter, SDL_Window*& window, bool window_is_foreign, const char* program) {
  if (!window_is_foreign && renderer_requested() && open_textures(presenter, window)) return;
  const SDL_Surface* surface = drawable_surface(window);
  // Where the visual SDL picked gives no surface: 8-bit channels on another visual.
  if (surface == nullptr && !window_is_foreign && reopen_on_visual(window, true_colour_visual(window)))
    surface = drawable_surface(window);
  if (window == nullptr) fail_to_open(program, "%s", SDL_GetError());
  if (surface != nullptr) {
    use_surface(presenter, *surface);
    return;
  }
  // Else the palette as the colormap of a window on a palette visual.
  X11Indexed* indexed = open_x11_indexed(window, window_is_foreign);
  if (indexed == nullptr && !window_is_foreign && reopen_on_visual(window, palette_visual(window)))
    indexed = open_x11_indexed(window, false);
  if (window == nullptr) fail_to_open(program, "%s", SDL_GetError());
  if (indexed != nullptr) {
    presenter.path = indexed;
    presenter.colour_format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    return;
  }
  const std::string no_surface = SDL_GetError();
  if (window_is_foreign) {
    Uint32 pixel_format = SDL_PIXELFORMAT_UNKNOWN;
    X11TrueColour* true_colour = open_x11_true_colour(window, pixel_format);
    if (true_colour == nullptr) fail_to_open(program, "the window has no surface (%s)", no_surface.c_str());
    presenter.path = true_colour;
    presenter.colour_format = SDL_AllocFormat(pixel_format);
    return;
  }
  if (!open_textures(presenter, window))
    fail_to_open(program, "the window has neither a surface (%s) nor a renderer (%s)", no_surface.c_str(),
                 SDL_GetError());
}

void reset_presenter_colours(Presenter& presenter) {
  for (std::uint32_t& colour : presenter.colours) colour = SDL_MapRGB(presenter.colour_format, 0, 0, 0);
  if (X11Indexed* const* indexed = std::get_if<X11Indexed*>(&presenter.path))
    for (int entry = 0; entry < 256; ++entry) x11_indexed_colour(*indexed, entry, Colour8{0, 0, 0});
}

void show_colour(Presenter& presenter, int entry, Colour8 colour) {
  presenter.colours[entry] = SDL_MapRGB(presenter.colour_format, colour.red, colour.green, colour.blue);
  if (X11Indexed* const* indexed = std::get_if<X11Indexed*>(&presenter.path))
    x11_indexed_colour(*indexed, entry, colour);
}

void present_screen(Presenter& presenter, SDL_Window* window, const FrameBuffer& screen) {
  int width, height;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  std::visit(Paths{
                 [](std::monostate) {},
                 [&](SurfacePath& surface) {
                   present_in_surface(surface, window, screen, presenter.colours, presenter.colour_format->format);
                 },
                 [&](TexturePath& textures) { present_in_textures(textures, screen, presenter.colours); },
                 [&](X11Indexed* indexed) { x11_indexed_present(indexed, screen, width, height); },
                 [&](X11TrueColour* true_colour) {
                   x11_true_colour_present(true_colour, screen, presenter.colours, width, height);
                 },
             },
             presenter.path);
}

void close_presenter(Presenter& presenter) {
  std::visit(Paths{
                 [](std::monostate) {},
                 [](SurfacePath& surface) { close_surface_path(surface); },
                 [](TexturePath& textures) { close_texture_path(textures); },
                 [](X11Indexed* indexed) { close_x11_indexed(indexed); },
                 [](X11TrueColour* true_colour) { close_x11_true_colour(true_colour); },
             },
             presenter.path);
  presenter.path = std::monostate{};
  if (presenter.colour_format != nullptr) SDL_FreeFormat(presenter.colour_format);
  presenter.colour_format = nullptr;
}
