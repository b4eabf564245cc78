#include "host/sdl/foreign_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstring>

#include "host/sdl/window_id.h"

namespace {

// A connection of our own that hears of the window's destruction without touching SDL's queue.
Display* watch = nullptr;
Window adopted = 0;
bool gone = false;  // set by the error handler or the watch, both on this thread
int (*earlier_error_handler)(Display*, XErrorEvent*) = nullptr;

// Once the owner destroys the window, SDL's next drawing request fails on it; Xlib's default
// handler would end the process with status 1 and a screenful of text. That is the owner's
// "stop", so it becomes a quit at the next frame; any other error goes where it went before.
int on_x_error(Display* display, XErrorEvent* error) {
  const bool about_window = error->resourceid == adopted && adopted != 0;
  if (about_window && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    gone = true;
    return 0;
  }
  return earlier_error_handler != nullptr ? earlier_error_handler(display, error) : 0;
}

// Only the structure events: SDL follows the size from ConfigureNotify, and no pointer, key or
// focus event reaches SDL, so it never sets a cursor or takes keys meant for the window's owner.
void listen_for_structure(Display* display, Window window) {
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
}

}  // namespace

SDL_Window* adopt_foreign_window(const char* value, std::string& reason) {
  std::uint32_t id = 0;
  const std::string named = std::string(kForeignWindowVariable) + "=\"" + value + "\"";
  if (!parse_window_id(value, id)) {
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
  adopted = id;
  earlier_error_handler = XSetErrorHandler(on_x_error);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(watch, adopted, &attributes) == 0 || gone) {
    reason = named + " names no window on this display";
    release_foreign_window();
    return nullptr;
  }
  listen_for_structure(watch, adopted);
  // With drop events on, SDL marks the window as a drag-and-drop target (a property of its own).
  SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
  SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
  SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id)));
  if (window == nullptr) {
    reason = named + ": " + SDL_GetError();
    release_foreign_window();
    return nullptr;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    listen_for_structure(info.info.x11.display, adopted);
  return window;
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

void release_foreign_window() {
  if (watch != nullptr) XCloseDisplay(watch);
  watch = nullptr;
  // The handler stays: SDL's last requests on a destroyed window may still come back as errors.
}
