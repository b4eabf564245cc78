// The Windows host of the display port, written straight against the Win32 API: the 320x200
// screen in a resizable window (or, as a screensaver, full screen or in the preview window it is
// given), the palette as a 256-entry colour table, the keyboard data port fed from the window's
// key messages, and the 70.086 Hz frame clock on a high-resolution waitable timer. Linked into
// bumpxy.exe, bumpdiag.exe and bumpsoft.exe in place of the desktop host.
#include <windows.h>
// After windows.h, which it builds on: timeBeginPeriod for the timer of older systems.
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/display_port.h"
#include "picture/palette_dac.h"
#include "picture/frame_pace.h"
#include "picture/layout.h"
#include "host/system/code_offset.h"
#include "host/system/quit_signals.h"
#include "host/win32/key_message.h"
#include "host/win32/launch.h"
#include "host/win32/prescaled_scale.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002  // Windows 10 1803 and later
#endif

namespace {

constexpr wchar_t kWindowClass[] = L"bumpfx_screen";

FrameBuffer screen;
PaletteDac dac;
// The screen as a 256-colour DIB: its colour table is the palette widened to 8 bits.
struct ScreenDib {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
} screen_dib;
std::uint8_t keyboard_port = 0;
bool window_closed = false;
FramePace pace;
HANDLE frame_timer = nullptr;
bool coarse_timer_period = false;  // timeBeginPeriod(1) taken, for systems before the high-resolution timer

Launch launch{LaunchMode::kProgram, 0};
const char* title = "";
HWND window = nullptr;
HDC window_dc = nullptr;
bool full_screen = false;
WINDOWPLACEMENT placement_before_full_screen{};
bool pointer_seen = false;  // the screensaver's first pointer position, against which moves count
int first_pointer_x = 0, first_pointer_y = 0;

// 32-bit top-down DIB sections: the picture the window shows, the size of its client area, and
// the screen enlarged by a whole number, which GDI draws from the screen DIB.
struct Bitmap32 {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
};
Bitmap32 picture_bitmap, enlarged_bitmap;
PrescaledScaler scaler;

// A standard handle worth writing to: one the process was given, or the console of the process
// that started it (a program of the Windows subsystem gets none of its own).
HANDLE output_handle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN)
    return handle;
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
  handle = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Bytes as they are: the texts carry their own "\r\n", which the C runtime's text mode would double.
void write_bytes(DWORD which, const char* text) {
  HANDLE handle = output_handle(which);
  if (handle == nullptr) return;
  const DWORD length = static_cast<DWORD>(std::strlen(text));
  DWORD written = 0;
  WriteFile(handle, text, length, &written, nullptr);
}

[[noreturn]] void fail_to_open(const char* reason) {
  char line[512];
  std::snprintf(line, sizeof line, "%s: cannot open a window: %s (error %lu)\n", title, reason,
                static_cast<unsigned long>(GetLastError()));
  write_bytes(STD_ERROR_HANDLE, line);
  exit_process(1);
}

void reset_palette() {
  reset_dac(dac);
  screen_dib = ScreenDib{};
  screen_dib.header.biSize = sizeof screen_dib.header;
  screen_dib.header.biWidth = kScreenWidth;
  screen_dib.header.biHeight = -kScreenHeight;  // top-down: the frame buffer's row order
  screen_dib.header.biPlanes = 1;
  screen_dib.header.biBitCount = 8;
  screen_dib.header.biCompression = BI_RGB;
  screen_dib.header.biClrUsed = 256;
}

void release_bitmap(Bitmap32& bitmap) {
  if (bitmap.dc != nullptr) {
    SelectObject(bitmap.dc, bitmap.previous);
    DeleteDC(bitmap.dc);
  }
  if (bitmap.bitmap != nullptr) DeleteObject(bitmap.bitmap);
  bitmap = Bitmap32{};
}

// A black 32-bit bitmap of width x height, or false.
bool make_bitmap(Bitmap32& bitmap, int width, int height) {
  release_bitmap(bitmap);
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // top-down rows, as the scale writes them
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap.bitmap = CreateDIBSection(window_dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap.bitmap == nullptr) return false;
  bitmap.dc = CreateCompatibleDC(window_dc);
  bitmap.previous = SelectObject(bitmap.dc, bitmap.bitmap);
  bitmap.pixels = static_cast<std::uint8_t*>(bits);
  std::memset(bitmap.pixels, 0, static_cast<std::size_t>(width) * height * 4);  // the letterbox bars
  bitmap.width = width;
  bitmap.height = height;
  return true;
}

// The picture of the client area's size, the scaler for the letterboxed screen in it and the
// enlargement that scaler starts from.
bool size_picture(int width, int height) {
  if (width == picture_bitmap.width && height == picture_bitmap.height && picture_bitmap.pixels != nullptr)
    return true;
  if (!make_bitmap(picture_bitmap, width, height)) return false;
  const PictureRect picture = letterbox(width, height);
  if (picture.width <= 0 || picture.height <= 0) return false;
  prepare_prescaled_scaler(scaler, picture.width, picture.height);
  const int enlarged_width = kScreenWidth * scaler.factor, enlarged_height = kScreenHeight * scaler.factor;
  if (enlarged_bitmap.width == enlarged_width && enlarged_bitmap.pixels != nullptr) return true;
  if (make_bitmap(enlarged_bitmap, enlarged_width, enlarged_height)) {
    SetStretchBltMode(enlarged_bitmap.dc, COLORONCOLOR);  // whole pixels, no blending: nearest neighbour
    return true;
  }
  release_bitmap(picture_bitmap);
  return false;
}

void draw_picture() {
  RECT client;
  if (window == nullptr || !GetClientRect(window, &client)) return;
  if (!size_picture(client.right, client.bottom)) return;  // minimised: nothing to draw
  const PictureRect picture = letterbox(picture_bitmap.width, picture_bitmap.height);
  StretchDIBits(enlarged_bitmap.dc, 0, 0, enlarged_bitmap.width, enlarged_bitmap.height, 0, 0, kScreenWidth,
                kScreenHeight, screen, reinterpret_cast<const BITMAPINFO*>(&screen_dib), DIB_RGB_COLORS, SRCCOPY);
  GdiFlush();  // the enlargement is complete before the processor reads it
  std::uint8_t* origin =
      picture_bitmap.pixels + (static_cast<std::size_t>(picture.y) * picture_bitmap.width + picture.x) * 4;
  scale_prescaled(scaler, reinterpret_cast<const std::uint32_t*>(enlarged_bitmap.pixels), origin,
                  picture_bitmap.width * 4);
  GdiFlush();
  BitBlt(window_dc, 0, 0, picture_bitmap.width, picture_bitmap.height, picture_bitmap.dc, 0, 0, SRCCOPY);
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
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
      return true;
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
    default:
      return false;
  }
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (launch.mode == LaunchMode::kFullScreen && ends_screensaver(message, lparam)) {
    window_closed = true;
    return 0;
  }
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const std::uint32_t key = key_lparam_with_scan_code(wparam, lparam);
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      if (down && toggles_full_screen(static_cast<std::uint32_t>(wparam), key) &&
          launch.mode == LaunchMode::kProgram)
        toggle_full_screen();
      if (down && is_alt_f4(static_cast<std::uint32_t>(wparam), key)) window_closed = true;
      const std::uint8_t byte = port_byte_from_key(key, down ? KeyTransition::kDown : KeyTransition::kUp);
      if (byte != 0) keyboard_port = byte;
      return 0;  // never to DefWindowProc: Alt and F10 would open the system menu and stall the frames
    }
    case WM_SYSCHAR:
    case WM_CHAR:
      return 0;
    case WM_SYSCOMMAND:
      // No menu from the keyboard, and no other screensaver over this one.
      if ((wparam & 0xFFF0) == SC_KEYMENU || (wparam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    case WM_CLOSE:
      window_closed = true;  // the run ends at the next frame, with exit code 0
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wparam) window_closed = true;
      return 0;
    case WM_DESTROY:
      if (hwnd == window) window_closed = true;  // a preview's parent went away, taking this window
      return 0;
    case WM_SETCURSOR:
      if (launch.mode == LaunchMode::kFullScreen && LOWORD(lparam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // every pixel is drawn by the picture, bars included
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      draw_picture();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void take_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) window_closed = true;
    DispatchMessageW(&message);
  }
  if (launch.mode == LaunchMode::kPreview && !IsWindow(reinterpret_cast<HWND>(launch.window)))
    window_closed = true;
}

// The wide form of an ASCII program name, for the window's title.
void widen(const char* text, wchar_t* out, int capacity) {
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out, capacity) == 0) out[0] = L'\0';
}

void show_settings(const char* program_name) {
  wchar_t name[64], message[160];
  widen(program_name, name, 64);
  std::swprintf(message, 160, L"%ls has nothing to set.", name);
  MessageBoxW(reinterpret_cast<HWND>(launch.window), message, name, MB_OK | MB_ICONINFORMATION);
  exit_process(0);
}

void register_window_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_OWNDC;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) fail_to_open("the window class cannot be registered");
}

HWND open_window(const wchar_t* name) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (launch.mode == LaunchMode::kPreview) {
    const HWND parent = reinterpret_cast<HWND>(launch.window);
    RECT area;
    if (!GetClientRect(parent, &area)) return nullptr;
    return CreateWindowExW(0, kWindowClass, name, WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom, parent,
                           nullptr, instance, nullptr);
  }
  if (launch.mode == LaunchMode::kFullScreen) {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return CreateWindowExW(WS_EX_TOPMOST, kWindowClass, name, WS_POPUP | WS_VISIBLE, x, y, width, height,
                           nullptr, nullptr, instance, nullptr);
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

void start_frame_timer() {
  frame_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (frame_timer != nullptr) return;
  // Older systems: a plain timer, with the scheduler's tick brought down to a millisecond.
  frame_timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  coarse_timer_period = timeBeginPeriod(1) == TIMERR_NOERROR;
}

void sleep_until(HostClock::time_point deadline) {
  const auto wait = deadline - HostClock::now();
  const long long hundreds_of_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() / 100;
  if (hundreds_of_ns <= 0) return;
  LARGE_INTEGER due;
  due.QuadPart = -hundreds_of_ns;  // negative: relative to now
  if (frame_timer != nullptr && SetWaitableTimer(frame_timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(frame_timer, INFINITE);
  } else {
    Sleep(static_cast<DWORD>(hundreds_of_ns / 10000));
  }
}

}  // namespace

void set_graphics_mode(const char* program_name) {
  title = program_name;
  launch = parse_launch(is_screensaver_file(__argv[0]), __argc - 1, __argv + 1);
  if (launch.mode == LaunchMode::kSettings) show_settings(program_name);
  catch_quit_signals();  // before the window shows, so no request can kill the process mid-frame
  SetProcessDPIAware();  // pixels are the screen's own, so the picture stays crisp
  register_window_class();
  wchar_t name[64];
  widen(program_name, name, 64);
  window = open_window(name);
  if (window == nullptr) fail_to_open("CreateWindowEx failed");
  window_dc = GetDC(window);
  if (launch.mode == LaunchMode::kFullScreen) ShowCursor(FALSE);
  std::memset(screen, 0, sizeof screen);
  reset_palette();
  keyboard_port = 0;
  start_frame_timer();
  start_pace(pace, HostClock::now());
}

void palette_begin(std::uint8_t index) { dac_begin(dac, index); }

void palette_write(std::uint8_t value) {
  dac_write_colour(dac, value, [](int entry, Colour8 colour) {
    screen_dib.colours[entry] = RGBQUAD{colour.blue, colour.green, colour.red, 0};
  });
}

FrameBuffer& frame_buffer() { return screen; }

void present_frame() {
  sleep_until(next_frame_deadline(pace, HostClock::now()));
  draw_picture();
  take_messages();
}

void set_text_mode() {
  release_bitmap(picture_bitmap);
  release_bitmap(enlarged_bitmap);
  // The window goes with the process: exit_process follows, and Windows destroys a process's
  // windows as it ends. Destroying it here first would only wait where the window manager is slow
  // to withdraw it (Wine without one waits two seconds).
  if (window != nullptr) ReleaseDC(window, window_dc);
  window_dc = nullptr;
  if (full_screen || launch.mode == LaunchMode::kFullScreen) ShowCursor(TRUE);
  full_screen = false;
  if (coarse_timer_period) timeEndPeriod(1);
  coarse_timer_period = false;
  if (frame_timer != nullptr) CloseHandle(frame_timer);
  frame_timer = nullptr;
}

std::uint8_t read_keyboard_port() { return keyboard_port; }

bool quit_requested() { return window_closed || quit_signal_received(); }

const char* environment_variable(const char* name) { return std::getenv(name); }

void write_standard_output(const char* text) { write_bytes(STD_OUTPUT_HANDLE, text); }

bool code_offset(const void* code_address, std::uint32_t& offset) {
  return executable_code_offset(code_address, offset);
}

void exit_process(int code) { std::exit(code); }
