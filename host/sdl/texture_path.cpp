/*
 * Draws each frame through an SDL renderer. Colours are looked up on the processor into a small
 * streaming texture; the renderer then enlarges that into a target texture and scales the result
 * into the window. The enlarged texture is kept between frames and remade when the window calls
 * for another factor, and opening uses the same helper to make the first one.
 */
#include "host/sdl/texture_path.h"

#include <algorithm>

#include "picture/layout.h"

namespace {

bool make_prescaled(TexturePath& path, int factor) {
  // Keeps the texture within the renderer's width limit: with a limit of 4096, 4096 / 320 gives at
  // most 12. The lower bound of 1 prevents a texture of no width when the limit is below 320.
  if (path.max_texture_width > 0) factor = std::max(1, std::min(factor, path.max_texture_width / kScreenWidth));
  if (factor == path.prescale) return true;
  SDL_Texture* texture = SDL_CreateTexture(path.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           kScreenWidth * factor, kScreenHeight * factor);
  // The old texture is still in place here, so a failure leaves the path able to draw with it.
  if (texture == nullptr) return false;
  // The filter belongs to the texture being read: linear here for the final scale, nearest on the
  // screen texture for the whole-factor step.
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  if (path.prescaled != nullptr) SDL_DestroyTexture(path.prescaled);
  path.prescaled = texture;
  path.prescale = factor;
  return true;
}

bool open_textures(TexturePath& path) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(path.renderer, &info) == 0) path.max_texture_width = info.max_texture_width;
  path.screen_texture = SDL_CreateTexture(path.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          kScreenWidth, kScreenHeight);
  if (path.screen_texture == nullptr) return false;
  SDL_SetTextureScaleMode(path.screen_texture, SDL_ScaleModeNearest);
  int output_width, output_height;
  SDL_GetRendererOutputSize(path.renderer, &output_width, &output_height);
  return make_prescaled(path, prescale_factor(letterbox(output_width, output_height).width));
}

}  // namespace

bool open_texture_path(TexturePath& path, SDL_Window* window) {
  // Target textures are required because the first pass draws into one instead of the window.
  path.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (path.renderer != nullptr && open_textures(path)) return true;
  // Closing copes with a half-opened path, since it skips whatever is still null.
  close_texture_path(path);
  return false;
}

void present_in_textures(TexturePath& path, const FrameBuffer& screen, const std::uint32_t (&colours)[256]) {
  void* pixels;
  int pitch;
  // If the lock fails, the passes below still run on what the texture already holds.
  if (SDL_LockTexture(path.screen_texture, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < kScreenHeight; ++y) {
      // The pitch is in bytes and may be wider than 320 pixels, so each row is found from it.
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
      const std::uint8_t* source = screen + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[source[x]];
    }
    SDL_UnlockTexture(path.screen_texture);
  }
  int output_width, output_height;
  SDL_GetRendererOutputSize(path.renderer, &output_width, &output_height);
  const PictureRect picture = letterbox(output_width, output_height);
  make_prescaled(path, prescale_factor(picture.width));  // on failure the last prescale still serves
  const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  SDL_SetRenderTarget(path.renderer, path.prescaled);
  SDL_RenderCopy(path.renderer, path.screen_texture, nullptr, nullptr);
  // Back to the window before clearing; otherwise the clear would wipe the enlarged picture just
  // drawn.
  SDL_SetRenderTarget(path.renderer, nullptr);
  SDL_SetRenderDrawColor(path.renderer, 0, 0, 0, 255);
  SDL_RenderClear(path.renderer);
  SDL_RenderCopy(path.renderer, path.prescaled, nullptr, &target);
  SDL_RenderPresent(path.renderer);
}

void close_texture_path(TexturePath& path) {
  // Textures go before their renderer, because destroying a renderer frees its textures as well.
  if (path.prescaled != nullptr) SDL_DestroyTexture(path.prescaled);
  if (path.screen_texture != nullptr) SDL_DestroyTexture(path.screen_texture);
  if (path.renderer != nullptr) SDL_DestroyRenderer(path.renderer);
  // The reset makes a second close harmless and lets the path be opened again.
  path = TexturePath{};
}
