#include "host/sdl/x11/foreign_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstring>

#include "host/sdl/x11/window_id.h"

namespace {

// A connection of our own that hears of the window's destruction without touching SDL's queue.
Display* watch = nullptr;
Window adopted = 0;
bool gone = false;  // set by the error handler or the watch, both on this thread

// Only the structure events: SDL follows the size from ConfigureNotify, and no pointer, key or
// focus event reaches SDL, so it never sets a cursor or takes keys meant for the window's owner.
void listen_for_structure(Display* display, Window window) {
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
}

// Why the adopted window cannot be drawn in, or null: gone already, or input-only (no pixels).
const char* undrawable() {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(watch, adopted, &attributes) == 0 || gone) return " names no window on this display";
  if (attributes.c_class == InputOnly) return " names an input-only window, which has no pixels to draw in";
  return nullptr;
}

}  // namespace

SDL_Window* adopt_foreign_window(const NamedWindow& window, std::string& reason) {
  const std::string& named = window.named;
  std::uint32_t id = 0;
  if (window.id != nullptr && !parse_window_id(window.id, id)) {
    reason = named + " is not a window id (decimal, or hexadecimal after 0x)";
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
    reason = named + " names an X window, but the video driver is " + (driver ? driver : "none");
    return nullptr;
  }
  watch = XOpenDisplay(nullptr);
  if (watch == nullptr) {
    reason = named + ": the X display cannot be opened";
    return nullptr;
  }
  adopted = window.id != nullptr ? Window{id} : DefaultRootWindow(watch);
  if (const char* why = undrawable()) {
    reason = named + why;
    release_foreign_window();
    return nullptr;
  }
  listen_for_structure(watch, adopted);
  // With drop events on, SDL marks the window as a drag-and-drop target (a property of its own).
  SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
  SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
  SDL_Window* sdl_window = SDL_CreateWindowFrom(
      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(adopted)));
  if (sdl_window == nullptr) {
    reason = named + ": " + SDL_GetError();
    release_foreign_window();
    return nullptr;
  }
  // SDL reads the window's attributes without looking at the answer: for a window gone by then
  // they are garbage (a visual pointer that crashes the first drawing), so nothing more is done.
  if (foreign_window_gone()) {
    reason = named + " went away as it was taken up";
    return nullptr;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl_window, &info) && info.subsystem == SDL_SYSWM_X11)
    listen_for_structure(info.info.x11.display, adopted);
  return sdl_window;
}

bool foreign_window_gone() {
  if (watch == nullptr) return false;
  while (!gone && XPending(watch) > 0) {
    XEvent event;
    XNextEvent(watch, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == adopted) gone = true;
  }
  return gone;
}

// Once the owner destroys the window, SDL's requests fail on it and on what it made for it (a
// graphics context freed after its window went: BadGC). That is the owner's "stop". An error
// about anything else is explained only if the watch finds the window gone.
bool foreign_window_explains_error(Display* display, unsigned long resource, int error_code) {
  if (adopted == 0) return false;
  const bool about_window = resource == adopted && (error_code == BadWindow || error_code == BadDrawable);
  if (!gone && !about_window && watch != nullptr && display != watch) {
    XWindowAttributes attributes;
    gone = XGetWindowAttributes(watch, adopted, &attributes) == 0;
  }
  gone = gone || about_window;
  return gone;
}

void release_foreign_window() {
  if (watch != nullptr) XCloseDisplay(watch);
  watch = nullptr;
  // `adopted` stays: SDL's last requests on a destroyed window may still come back as errors.
}
