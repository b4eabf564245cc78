// The Windows host of the display port, written straight against the Win32 API: the 320x200
// screen in a resizable window (or, as a screensaver, over every monitor or in the preview window
// it is given), the palette as a 256-entry colour table, the keyboard data port fed from the
// window's key messages, and the 70.086 Hz frame clock. Linked into every program's .exe in place
// of the desktop host. The window is screen_window.cpp's; this file is the
// port and the settings box.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/display_port.h"
#include "host/win32/console_text.h"
#include "host/win32/frame_timer.h"
#include "host/win32/launch.h"
#include "host/win32/running_mark.h"
#include "host/win32/screen_window.h"
#include "host/win32/screenshot_key.h"
#include "picture/frame_clock.h"
#include "picture/palette_dac.h"
#include "system/code_offset.h"
#include "system/quit_signals.h"
#include "text/escape_text.h"

namespace {

FrameBuffer screen;
PaletteDac dac;
std::uint32_t colours[256];  // the palette widened to 8 bits, as 0x00RRGGBB
FrameClock frame_clock;
const char* title = "";
std::uint64_t frame_on_screen = 0;  // counted from 0 as bumpshot counts, for the screenshot key
ScreenshotKey screenshot_key;
Launch launch{LaunchMode::kProgram, 0};
const char* refused_speed = nullptr;  // the text after a --speed that is no speed ("" for none)

// The settings box: its text is the program's string 2 and its title string 1 (what the Screen
// Saver list shows). An owner that is no window (a stale number) is left out, so the box shows.
[[noreturn]] void show_settings(HWND owner) {
  wchar_t name[64], text[512];
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (LoadStringW(instance, 1, name, 64) == 0) name[0] = L'\0';
  if (LoadStringW(instance, 2, text, 512) == 0) text[0] = L'\0';
  MessageBoxW(IsWindow(owner) ? owner : nullptr, text, name, MB_OK | MB_ICONINFORMATION);
  exit_process(0);
}

void save_frame_on_screen(bool exact_frame) {
  press_screenshot_key(screenshot_key, exact_frame, frame_on_screen, screen, dac, shown_picture());
}

}  // namespace

// The role is settled here; the settings box waits for set_graphics_mode, after the maps are built.
void read_command_line(int count, char** arguments) {
  if (count < 1 || arguments == nullptr || arguments[0] == nullptr) return;
  launch = parse_launch(is_screensaver_file(arguments[0]), count - 1, arguments + 1);
  // --speed S, as on the desktop: the same frames at S times the rate; of two, the last.
  for (int i = 1; i < count; ++i) {
    if (std::strcmp(arguments[i], "--speed") != 0) continue;
    const char* text = i + 1 < count ? arguments[++i] : "";
    refused_speed = parse_speed(text, frame_clock.speed) ? nullptr : text;
  }
}

void set_graphics_mode(const char* program_name) {
  if (refused_speed != nullptr) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: --speed takes a number above 0 and at most 1 (0.5 is half the rate), not \"%s\"\n",
                  program_name, escape_text(refused_speed).c_str());
    write_console(STD_ERROR_HANDLE, line);
    exit_process(1);
  }
  title = program_name;
  mark_running(program_name);  // the settings box too: its file is as busy as a running saver's
  if (launch.mode == LaunchMode::kSettings) show_settings(reinterpret_cast<HWND>(launch.window));
  catch_quit_signals();  // before the window shows, so no request can kill the process mid-frame
  open_screen_window(launch, program_name);
  open_screenshot_key(screenshot_key, program_name);
  std::memset(screen, 0, sizeof screen);
  reset_dac(dac);
  std::memset(colours, 0, sizeof colours);
  start_frame_timer();
  frame_on_screen = 0;
  start_frame_clock(frame_clock, HostClock::now());
}

void palette_begin(std::uint8_t index) { dac_begin(dac, index); }

void palette_write(std::uint8_t value) {
  dac_write_colour(dac, value, [](int entry, Colour8 colour) {
    colours[entry] = static_cast<std::uint32_t>(colour.red) << 16 | colour.green << 8 | colour.blue;
  });
}

FrameBuffer& frame_buffer() { return screen; }

// Maps from the heap, never freed: the program holds them until it ends.
void* allocate_map(std::size_t bytes) { return std::malloc(bytes); }

void present_frame() {
  sleep_until(next_frame_deadline(frame_clock, HostClock::now()));
  show_screen(screen, colours);
  take_window_messages();
  bool exact = false;
  if (screenshot_key_pressed(exact)) save_frame_on_screen(exact);
  show_screenshot_news(screenshot_key, HostClock::now());
  ++frame_on_screen;
}

void set_text_mode() {
  finish_screenshots();
  close_screen_window();
  stop_frame_timer();
}

std::uint8_t read_keyboard_port() { return keyboard_port_byte(); }

bool quit_requested() { return screen_window_closed() || quit_signal_received(); }

const char* environment_variable(const char* name) { return std::getenv(name); }

void write_standard_output(const char* text) { write_console(STD_OUTPUT_HANDLE, text); }

bool code_offset(const void* code_address, std::uint32_t& offset) {
  return executable_code_offset(code_address, offset);
}

void exit_process(int code) { std::exit(code); }
