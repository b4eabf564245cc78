#include "host/win32/screen_window.h"

#include <windows.h>

#include <string>
#include <vector>

#include "host/win32/console_text.h"
#include "host/win32/key_message.h"
#include "host/win32/window_picture.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr wchar_t kWindowClass[] = L"bumpfx_screen";

Launch launch{LaunchMode::kProgram, 0};
HWND window = nullptr;
HDC window_dc = nullptr;
WindowPicture picture;
bool areas_changed = true;  // the monitors changed: the panes are made again at the next frame
bool closed = false;
int client_width = 0, client_height = 0;  // as WM_SIZE last said, so no frame asks for it
std::uint8_t keyboard_port = 0;
bool screenshot_pressed = false, screenshot_with_shift = false;
bool full_screen = false;
WINDOWPLACEMENT placement_before_full_screen{};
bool pointer_seen = false;  // the screensaver's first pointer position, against which moves count
int first_pointer_x = 0, first_pointer_y = 0;

// Under Wine a window whose X window another X client destroyed stays on, unseen, and gets no
// WM_DESTROY; only Wine's property naming the X window goes. Windows never sets it.
bool x_window_seen = false;
bool lost_its_x_window() {
  const bool has_one = GetPropW(window, L"__wine_x11_whole_window") != nullptr;
  if (has_one) x_window_seen = true;
  return x_window_seen && !has_one;
}

RECT virtual_screen() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT area, LPARAM areas) {
  reinterpret_cast<std::vector<PictureRect>*>(areas)->push_back(
      {area->left, area->top, area->right - area->left, area->bottom - area->top});
  return TRUE;
}

// Where pictures go in a client area of width x height: each monitor a running screensaver's
// window spans, else the whole client area.
std::vector<PictureRect> picture_areas(int width, int height) {
  std::vector<PictureRect> areas;
  if (launch.mode == LaunchMode::kFullScreen) {
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&areas));
    const RECT origin = virtual_screen();  // the window's top left
    for (PictureRect& area : areas) {
      area.x -= origin.left;
      area.y -= origin.top;
    }
  }
  if (areas.empty()) areas.push_back({0, 0, width, height});
  return areas;
}

RECT monitor_area(HWND of) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(of, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcMonitor;
}

void toggle_full_screen() {
  if (!full_screen) {
    placement_before_full_screen.length = sizeof placement_before_full_screen;
    GetWindowPlacement(window, &placement_before_full_screen);
    const RECT area = monitor_area(window);
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    ShowCursor(FALSE);
  } else {
    SetWindowLongPtrW(window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowPlacement(window, &placement_before_full_screen);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    ShowCursor(TRUE);
  }
  full_screen = !full_screen;
}

std::uint32_t key_lparam_with_scan_code(WPARAM virtual_key, LPARAM lparam) {
  auto key = static_cast<std::uint32_t>(lparam);
  // A key message made up by software may carry no scan code; the key's usual one stands in.
  if ((key >> 16 & 0xFF) == 0)
    key |= (MapVirtualKeyW(static_cast<UINT>(virtual_key), MAPVK_VK_TO_VSC) & 0xFF) << 16;
  return key;
}

// A running screensaver ends on a key, a click or a real move of the pointer.
bool ends_screensaver(UINT message, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN: return true;
    case WM_MOUSEMOVE: {
      const int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
      if (!pointer_seen) {
        pointer_seen = true;
        first_pointer_x = x;
        first_pointer_y = y;
        return false;
      }
      return moved_beyond_slack(first_pointer_x, first_pointer_y, x, y);
    }
    default: return false;
  }
}

void take_key(UINT message, WPARAM wparam, LPARAM lparam) {
  const std::uint32_t key = key_lparam_with_scan_code(wparam, lparam);
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const auto virtual_key = static_cast<std::uint32_t>(wparam);
  if (down && toggles_full_screen(virtual_key, key) && launch.mode == LaunchMode::kProgram) toggle_full_screen();
  if (down && is_alt_f4(virtual_key, key)) closed = true;
  const KeyTransition transition = down ? KeyTransition::kDown : KeyTransition::kUp;
  if (launch.mode == LaunchMode::kProgram && is_screenshot_key(virtual_key, key, transition)) {
    screenshot_pressed = true;
    screenshot_with_shift = GetKeyState(VK_SHIFT) < 0;
  }
  const std::uint8_t byte = port_byte_from_key(key, transition);
  if (byte != 0) keyboard_port = byte;
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (launch.mode == LaunchMode::kFullScreen && ends_screensaver(message, lparam)) {
    closed = true;
    return 0;
  }
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      take_key(message, wparam, lparam);
      return 0;  // never to DefWindowProc: Alt and F10 would open the system menu and stall the frames
    case WM_SYSCHAR:
    case WM_CHAR: return 0;
    case WM_SYSCOMMAND:
      // No menu from the keyboard, and no other screensaver over this one.
      if ((wparam & 0xFFF0) == SC_KEYMENU || (wparam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    case WM_CLOSE:
      closed = true;  // the run ends at the next frame, with exit code 0
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      if (wparam) closed = true;
      return 0;
    case WM_DESTROY:
      closed = true;  // whoever destroyed it (a preview's parent going away, taking it along)
      return 0;
    case WM_DISPLAYCHANGE:
      if (launch.mode == LaunchMode::kFullScreen) {
        const RECT area = virtual_screen();
        SetWindowPos(hwnd, HWND_TOPMOST, area.left, area.top, area.right - area.left, area.bottom - area.top, 0);
        areas_changed = true;
      }
      break;
    case WM_DPICHANGED:
      // The size Windows suggests keeps the window as large to the eye on the new monitor.
      if (launch.mode == LaunchMode::kProgram && !full_screen) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_SETCURSOR:
      if (launch.mode == LaunchMode::kFullScreen && LOWORD(lparam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_SIZE:
      client_width = LOWORD(lparam);
      client_height = HIWORD(lparam);
      return 0;
    case WM_ERASEBKGND: return 1;  // every pixel is drawn by the picture, bars included
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      repaint_picture(picture, window_dc);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void register_window_class(const char* program) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_OWNDC;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0)
    fail_to_open(program, "the window class cannot be registered (error %lu)", GetLastError());
}

// The settings' preview is a child window of their dialog; any other window (the desktop's, a
// top-level one, a number that names none) would put the picture where no key ends it.
HWND preview_parent(const char* program) {
  const HWND parent = reinterpret_cast<HWND>(launch.window);
  if (!IsWindow(parent) || (GetWindowLongPtrW(parent, GWL_STYLE) & WS_CHILD) == 0) {
    fail_to_open(program, "/p %llu names no preview: that window is not a child window",
                 static_cast<unsigned long long>(launch.window));
  }
  return parent;
}

HWND open_window(const wchar_t* name, const char* program) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (launch.mode == LaunchMode::kPreview) {
    const HWND parent = preview_parent(program);
    RECT area;
    if (!GetClientRect(parent, &area)) return nullptr;
    return CreateWindowExW(0, kWindowClass, name, WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom, parent,
                           nullptr, instance, nullptr);
  }
  if (launch.mode == LaunchMode::kFullScreen) {
    const RECT area = virtual_screen();  // every monitor, each with its own picture
    return CreateWindowExW(WS_EX_TOPMOST, kWindowClass, name, WS_POPUP | WS_VISIBLE, area.left, area.top,
                           area.right - area.left, area.bottom - area.top, nullptr, nullptr, instance, nullptr);
  }
  RECT usable{0, 0, 1280, 960};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &usable, 0);
  const PictureRect size = opening_size(usable.right - usable.left, usable.bottom - usable.top);
  RECT outer{0, 0, size.width, size.height};
  AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const int x = usable.left + (usable.right - usable.left - width) / 2;
  const int y = usable.top + (usable.bottom - usable.top - height) / 2;
  HWND opened = CreateWindowExW(0, kWindowClass, name, WS_OVERLAPPEDWINDOW, x < usable.left ? usable.left : x,
                                y < usable.top ? usable.top : y, width, height, nullptr, nullptr, instance,
                                nullptr);
  if (opened != nullptr) ShowWindow(opened, SW_SHOWNORMAL);
  return opened;
}

}  // namespace

void open_screen_window(const Launch& how, const char* program) {
  launch = how;
  register_window_class(program);
  wchar_t name[64];
  if (MultiByteToWideChar(CP_UTF8, 0, program, -1, name, 64) == 0) name[0] = L'\0';
  window = open_window(name, program);
  if (window == nullptr) fail_to_open(program, "CreateWindowEx failed (error %lu)", GetLastError());
  window_dc = GetDC(window);
  RECT client{};
  GetClientRect(window, &client);  // WM_SIZE tells every later size
  client_width = client.right;
  client_height = client.bottom;
  if (launch.mode == LaunchMode::kFullScreen) ShowCursor(FALSE);
  closed = false;
  keyboard_port = 0;
}

void show_screen(const FrameBuffer& screen, const std::uint32_t (&colours)[256]) {
  if (window == nullptr) return;
  if (areas_changed || client_width != picture.width || client_height != picture.height) {
    // Minimised, or no memory for the bitmap: nothing is drawn until the next size.
    const std::vector<PictureRect> areas = picture_areas(client_width, client_height);
    if (!prepare_picture(picture, window_dc, client_width, client_height, areas)) return;
    areas_changed = false;
  }
  draw_picture(picture, window_dc, screen, colours);
}

void take_window_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) closed = true;
    DispatchMessageW(&message);
  }
  if (launch.mode == LaunchMode::kPreview && !IsWindow(reinterpret_cast<HWND>(launch.window))) closed = true;
  if (lost_its_x_window()) closed = true;
}

bool screen_window_closed() { return closed; }

std::uint8_t keyboard_port_byte() { return keyboard_port; }

PictureRect shown_picture() {
  PictureRect largest{0, 0, 0, 0};
  for (const PicturePane& pane : picture.panes)
    if (pane.picture.width > largest.width) largest = pane.picture;
  return largest;
}

bool screenshot_key_pressed(bool& with_shift) {
  const bool pressed = screenshot_pressed;
  with_shift = screenshot_with_shift;
  screenshot_pressed = false;
  return pressed;
}

bool screen_window_shows_title() { return launch.mode == LaunchMode::kProgram && !full_screen; }

void set_screen_window_title(const std::string& title) {
  if (window == nullptr || !screen_window_shows_title()) return;
  const int size = MultiByteToWideChar(CP_UTF8, 0, title.c_str(), -1, nullptr, 0);
  if (size <= 0) return;
  std::wstring wide(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, title.c_str(), -1, wide.data(), size);
  SetWindowTextW(window, wide.c_str());
}

void close_screen_window() {
  release_picture(picture);
  // The window goes with the process: exit_process follows, and Windows destroys a process's
  // windows as it ends. Destroying it here first would only wait where the window manager is slow
  // to withdraw it (Wine without one waits two seconds).
  if (window != nullptr) ReleaseDC(window, window_dc);
  window_dc = nullptr;
  if (full_screen || launch.mode == LaunchMode::kFullScreen) ShowCursor(TRUE);
  full_screen = false;
}
