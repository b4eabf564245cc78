// The desktop host of the display port: the 320x200 screen in a resizable SDL window (or the
// window a screensaver hands it), the palette as a table of 256 colours, the keyboard data port
// fed from the window's key events, and the frame clock that holds the effects to the VGA mode's
// refresh rate. Linked into every desktop program in place of the memory host. This file
// is the port and what the program owns; opening, drawing and events are the files it includes.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/display_port.h"
#include "host/sdl/command_line.h"
#include "host/sdl/first_frame_report.h"
#include "host/sdl/presenter.h"
#include "host/sdl/screenshot_key.h"
#include "host/sdl/window_events.h"
#include "host/sdl/window_icon.h"
#include "host/sdl/window_open.h"
#include "host/sdl/x11/foreign_window.h"
#include "picture/frame_clock.h"
#include "picture/palette_dac.h"
#include "system/quit_signals.h"

namespace {

FrameBuffer screen;
PaletteDac dac;
Presenter presenter;
WindowInput input;
FrameClock frame_clock;
ScreenshotKey screenshot_key;
std::uint64_t frame_on_screen = 0;  // counted from 0 as bumpshot counts, for the screenshot key

SDL_Window* window = nullptr;
bool window_is_foreign = false;  // a screensaver's window, drawn into but never changed
bool ran_as_hack = false;        // a window was given: the process ends as a screensaver expects
// The window maps at the first present, so the first picture anyone sees is frame 0.
bool window_shown = false;
bool report_first_frame_pending = false;
// No picture can be pending before the window opens; ending then (a map refused for want of
// memory) must not build the screenshot queue, whose first use allocates.
bool screenshots_possible = false;

// Quit requests are caught from before main: a SIGTERM in the first milliseconds ends the effect
// as Esc does instead of killing it.
const bool quit_signals_caught = (catch_quit_signals(), true);

void save_frame_on_screen(bool exact_frame) {
  press_screenshot_key(screenshot_key, window, exact_frame, frame_on_screen, screen, dac);
}

}  // namespace

void set_graphics_mode(const char* program_name) {
  window = open_window(program_name, window_is_foreign);
  ran_as_hack = window_is_foreign;
  open_presenter(presenter, window, window_is_foreign, program_name);
  SDL_StopTextInput();  // key events only; no text composition
  std::memset(screen, 0, sizeof screen);
  reset_dac(dac);
  reset_presenter_colours(presenter);
  input.keyboard_port = 0;
  open_screenshot_key(screenshot_key, program_name);
  screenshots_possible = true;
  frame_on_screen = 0;
  window_shown = window_is_foreign;  // the screensaver shows its window itself
  report_first_frame_pending = first_frame_report_asked();
  frame_clock.speed = command_line_switches().speed;
  start_frame_clock(frame_clock, HostClock::now());
}

void palette_begin(std::uint8_t index) { dac_begin(dac, index); }

void palette_write(std::uint8_t value) {
  dac_write_colour(dac, value, [](int entry, Colour8 colour) { show_colour(presenter, entry, colour); });
}

FrameBuffer& frame_buffer() { return screen; }

// Maps from the heap, never freed: the program holds them until it ends.
void* allocate_map(std::size_t bytes) { return std::malloc(bytes); }

void present_frame() {
  if (window_shown) {
    std::this_thread::sleep_until(next_frame_deadline(frame_clock, HostClock::now()));
  } else {  // frame 0 goes out at once, and the frame clock starts from it
    SDL_ShowWindow(window);
    window_shown = true;
    start_frame_clock(frame_clock, HostClock::now());
  }
  present_screen(presenter, window, screen);
  if (report_first_frame_pending) {
    report_first_frame_pending = false;
    report_first_frame();
  }
  // After frame 0, which it would delay; a window manager takes a changed icon as it comes.
  if (frame_on_screen == 0 && !window_is_foreign) show_program_icon(window);
  take_events(window, input, save_frame_on_screen);
  show_screenshot_news(screenshot_key, window, window_is_foreign, HostClock::now());
  ++frame_on_screen;
}

void set_text_mode() {
  if (screenshots_possible) finish_screenshots();
  close_presenter(presenter);
  if (window != nullptr) SDL_DestroyWindow(window);  // a foreign window stays; SDL only lets go of it
  window = nullptr;
  if (window_is_foreign) release_foreign_window();
  window_is_foreign = false;
  SDL_Quit();
}

std::uint8_t read_keyboard_port() { return input.keyboard_port; }

bool quit_requested() { return input.closed || quit_signal_received() || foreign_window_gone(); }

void exit_process(int code) {
  if (screenshots_possible) finish_screenshots();
  SDL_Quit();  // closes the display connection if it is still open; harmless otherwise
  // A screensaver that ends its hack with SIGTERM counts death by that signal as normal, and an
  // exit, even with 0, as abnormal: after the tidy end, the signal gets its default effect.
  if (code == 0 && ran_as_hack && quit_signal_number() == SIGTERM) {
    std::fflush(nullptr);
    std::signal(SIGTERM, SIG_DFL);
    std::raise(SIGTERM);
  }
  std::exit(code);
}
