// What the Windows host's window shows: one 32-bit top-down DIB section of the client area's size,
// into which the crisp scale writes the screen straight (picture_panes.h), then one BitBlt to the
// window. screen_window.cpp sizes it when the window or its monitors change and draws it every frame.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/screen_map.h"
#include "host/win32/picture_panes.h"

struct WindowPicture {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  std::uint8_t* pixels = nullptr;  // BGRX, `width` pixels a row, top row first
  int width = 0, height = 0;
  std::vector<PicturePane> panes;
};

// Makes `picture` width x height pixels, black, with a pane in each of `areas`; false when the
// size is empty or the bitmap cannot be had.
bool prepare_picture(WindowPicture& picture, HDC window_dc, int width, int height,
                     const std::vector<PictureRect>& areas);

// Scales `screen` through `colours` (0x00RRGGBB, the DIB's own order) into every pane and shows
// the whole bitmap at the client area's top left.
void draw_picture(WindowPicture& picture, HDC window_dc, const FrameBuffer& screen,
                  const std::uint32_t (&colours)[256]);

// Shows the bitmap again as it is (the window was uncovered).
void repaint_picture(const WindowPicture& picture, HDC window_dc);

void release_picture(WindowPicture& picture);
