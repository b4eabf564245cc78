#include "host/sdl/x11/icon.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

void set_x11_icons(SDL_Window* window, const std::vector<IconPicture>& icons) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (icons.empty() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  // The request must fit the server's largest (all sizes take about 360 KB, which needs the
  // BIG-REQUESTS extension); where it would not, the largest icons are left out.
  long room = XExtendedMaxRequestSize(display);
  if (room == 0) room = XMaxRequestSize(display);
  room -= 6;  // the request's own header, in 4-byte units as the items
  // Each icon as its width, its height and its pixels; Xlib takes 32-bit items in longs.
  std::vector<unsigned long> items;
  for (const IconPicture& icon : icons) {
    if (static_cast<long>(items.size() + 2 + icon.argb.size()) > room) break;
    items.push_back(static_cast<unsigned long>(icon.width));
    items.push_back(static_cast<unsigned long>(icon.height));
    items.insert(items.end(), icon.argb.begin(), icon.argb.end());
  }
  if (items.empty()) return;
  XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
}
