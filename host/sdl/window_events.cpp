/*
 * Empties SDL's event queue and acts on each event in turn. A key press can toggle full screen or
 * take a screenshot, and still goes on to the keyboard port like any other key.
 */
#include "host/sdl/window_events.h"

#include "host/sdl/scan_codes.h"

namespace {

void toggle_full_screen(SDL_Window* window) {
  // The desktop flag contains the bit of plain full screen, so either kind counts as on.
  const bool full_screen = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, full_screen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full_screen ? SDL_ENABLE : SDL_DISABLE);
}

bool is_full_screen_toggle(const SDL_KeyboardEvent& key) {
  // Without this, holding F11 would flip the window back and forth at the repeat rate.
  if (key.repeat) return false;
  const SDL_Scancode code = key.keysym.scancode;
  const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  return code == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT));
}

}  // namespace

void take_events(SDL_Window* window, WindowInput& input, void (*screenshot_key)(bool exact_frame)) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) input.closed = true;
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
    const bool pressed = event.type == SDL_KEYDOWN;
    if (pressed && is_full_screen_toggle(event.key)) toggle_full_screen(window);
    const SDL_Scancode code = event.key.keysym.scancode;
    const bool screenshot = code == SDL_SCANCODE_F12 || code == SDL_SCANCODE_PRINTSCREEN;
    if (pressed && screenshot && !event.key.repeat) {
      screenshot_key((event.key.keysym.mod & KMOD_SHIFT) != 0);  // the port still sees the key below
    }
    const std::uint8_t byte = port_byte(code, pressed);
    // A key without a code leaves the previous byte standing, so it cannot hide the last real key.
    if (byte != 0) input.keyboard_port = byte;
  }
}
