/*
 * Draws each frame into the window's surface by one of two routes, chosen by the surface's pixel
 * format. When the format matches the colours, rows are scaled straight into surface memory, and a
 * copy of the frame tells the next present which rows it can skip; otherwise SDL converts a
 * staging picture. An event watch shares that copy and discards it on window events, so the path
 * must be opened before presenting and closed before its memory goes.
 */
#include "host/sdl/surface_path.h"

#include <cstring>

namespace {

// SDL runs an event watch as the event is queued, before the program polls it, and ignores the
// result.
int forget_kept_picture(void* kept, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT) static_cast<KeptPicture*>(kept)->valid = false;
  return 0;
}

// The picture through the ARGB8888 staging surface, converted by SDL into the window's pixels.
void present_through_staging(SurfacePath& path, SDL_Surface* surface, const PictureRect& picture,
                             const FrameBuffer& screen, const std::uint32_t (&colours)[256]) {
  SDL_Surface*& staging = path.staging;
  // The staging surface is kept between frames and remade only when the picture's size changes.
  if (staging == nullptr || staging->w != picture.width || staging->h != picture.height) {
    if (staging != nullptr) SDL_FreeSurface(staging);
    staging = SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (staging == nullptr) return;
  }
  crisp_scale(path.scale, screen, colours, static_cast<std::uint8_t*>(staging->pixels), staging->pitch);
  SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  SDL_BlitSurface(staging, nullptr, surface, &target);
}

// Straight into the surface's memory, the rows of unchanged screen rows left as they are.
void present_streamed(SurfacePath& path, SDL_Surface* surface, const PictureRect& picture,
                      const FrameBuffer& screen, const std::uint32_t (&colours)[256]) {
  KeptPicture& kept = path.kept;
  // A row may be skipped only if memory, pitch, placement and all 256 colours match the last
  // present; one changed colour rewrites every row.
  const bool same_place = kept.valid && kept.pixels == surface->pixels && kept.pitch == surface->pitch &&
                          std::memcmp(&kept.picture, &picture, sizeof picture) == 0 &&
                          std::memcmp(kept.colours, colours, sizeof colours) == 0;
  bool unchanged[kScreenHeight];
  for (int y = 0; y < kScreenHeight; ++y)
    unchanged[y] = same_place &&
                   std::memcmp(kept.screen + y * kScreenWidth, screen + y * kScreenWidth, kScreenWidth) == 0;
  // Four bytes per pixel: with a pitch of 2560, a picture at x 10, y 20 starts at byte 20 * 2560 +
  // 40 = 51240.
  auto* origin = static_cast<std::uint8_t*>(surface->pixels) + picture.y * surface->pitch + picture.x * 4;
  crisp_scale_streaming(path.scale, screen, colours, origin, surface->pitch, unchanged);
  kept.valid = true;
  kept.pixels = surface->pixels;
  kept.pitch = surface->pitch;
  kept.picture = picture;
  std::memcpy(kept.screen, screen, sizeof screen);
  std::memcpy(kept.colours, colours, sizeof colours);
}

}  // namespace

void open_surface_path(SurfacePath& path) { SDL_AddEventWatch(forget_kept_picture, &path.kept); }

void present_in_surface(SurfacePath& path, SDL_Window* window, const FrameBuffer& screen,
                        const std::uint32_t (&colours)[256], Uint32 colour_format) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  const PictureRect picture = letterbox(surface->w, surface->h);
  // The scale depends on the picture's size alone, so a mere shift of the picture keeps it.
  if (picture.width != path.scale.width || picture.height != path.scale.height)
    prepare_crisp_scale(path.scale, picture.width, picture.height);
  const LetterboxBars bars = letterbox_bars(surface->w, surface->h);
  const SDL_Rect bar_rects[2] = {{bars.first.x, bars.first.y, bars.first.width, bars.first.height},
                                 {bars.second.x, bars.second.y, bars.second.width, bars.second.height}};
  SDL_FillRects(surface, bar_rects, 2, SDL_MapRGB(surface->format, 0, 0, 0));
  if (surface->format->format != colour_format) {
    present_through_staging(path, surface, picture, screen, colours);
  } else if (SDL_LockSurface(surface) == 0) {
    present_streamed(path, surface, picture, screen, colours);
    SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(window);
}

void close_surface_path(SurfacePath& path) {
  // SDL finds the watch by callback and pointer together, so both must equal those given at
  // opening.
  SDL_DelEventWatch(forget_kept_picture, &path.kept);
  if (path.staging != nullptr) SDL_FreeSurface(path.staging);
  path.staging = nullptr;
  path.scale = CrispScale{};
  path.kept.valid = false;
}
