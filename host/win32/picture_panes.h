// Where the Windows window's pictures go and how they are drawn, kept free of Windows headers so
// the tests can hold them to the desktop host's crisp scale: one letterboxed 4:3 picture in each
// area of the bitmap (the client area, or each monitor a screensaver's window spans), each drawn
// by the crisp scale straight into the bitmap the window shows. window_picture.cpp uses these.
#pragma once

#include <cstdint>
#include <vector>

#include "core/screen_map.h"
#include "picture/crisp_scale.h"
#include "picture/layout.h"

struct PicturePane {
  PictureRect picture;  // in the bitmap
  CrispScale scaler;
};

// A pane for each of `areas` (x, y, width, height in a bitmap of width x height pixels), cut to
// the bitmap; areas left empty by the cut get none. Costs allocations, so only on a change.
std::vector<PicturePane> picture_panes(int width, int height, const std::vector<PictureRect>& areas);

// Draws `screen` through `colours` into every pane of the bitmap at `pixels` (32-bit pixels,
// `pitch` bytes a row). The bars between the panes are left as they are.
void draw_panes(std::vector<PicturePane>& panes, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                std::uint8_t* pixels, int pitch);
