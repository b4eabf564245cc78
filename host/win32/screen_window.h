// The Windows host's window: opened once for the way the program was started (its own resizable
// window, a screensaver's window over every monitor, or a child of the settings' preview), its
// messages turned into the keyboard port's bytes and the run's end, and the picture drawn into
// it. win32_host.cpp opens it in set_graphics_mode, shows each frame and takes the messages in
// present_frame, and closes it in set_text_mode.
#pragma once

#include <cstdint>
#include <string>

#include "core/screen_map.h"
#include "host/win32/launch.h"
#include "picture/layout.h"

// Opens the window titled `program` for `launch`, or says why it cannot in one line and ends
// the process with exit code 1.
void open_screen_window(const Launch& launch, const char* program);

// Draws `screen` through `colours` (0x00RRGGBB) into the window, at its size now.
void show_screen(const FrameBuffer& screen, const std::uint32_t (&colours)[256]);

// Handles every message waiting; after it, what the keys, the close button, the session or the
// preview's going away have said.
void take_window_messages();
bool screen_window_closed();
std::uint8_t keyboard_port_byte();

// The picture in the window now (the largest of its panes), 0x0 before the first frame.
PictureRect shown_picture();

// Asked once a frame: whether F12 or Print Screen went down since the last call, and whether
// Shift was held with it.
bool screenshot_key_pressed(bool& with_shift);

// Gives the window `title` (UTF-8), where it shows one: a program's own window, not full screen
// (a screensaver's and a full-screen window keep theirs, as no one sees it).
void set_screen_window_title(const std::string& title);
bool screen_window_shows_title();

void close_screen_window();
