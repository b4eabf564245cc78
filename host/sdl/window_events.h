// What the desktop window's events do, taken once a frame after the present: closing the window
// asks the effect to quit, F11 and Alt+Enter toggle full screen, F12 and Print Screen call the
// screenshot key (with Shift, for the exact frame), and every key goes on to the keyboard data
// port as the effects read it.
// sdl_host.cpp takes them at every present_frame.
#pragma once

#include <SDL.h>

#include <cstdint>

struct WindowInput {
  std::uint8_t keyboard_port = 0;  // the latest key event as a scan-code byte
  bool closed = false;             // the window was closed
};

// Every event that arrived since the last call, in order, so the port ends on the latest key.
// `screenshot_key` runs at each press of F12 or Print Screen (not its repeats), told whether
// Shift was held.
void take_events(SDL_Window* window, WindowInput& input, void (*screenshot_key)(bool exact_frame));
