// The picture at a chosen size, for files that are shared rather than checked: the 320x200 frame
// as the desktop window shows it, 4:3 and crisp (picture/crisp_scale.h), letterboxed in black when
// the size is not 4:3, as red, green, blue and 255 a pixel. bumpshot sizes one for a capture and
// runs it on every frame; the screenshot key makes one for the frame on screen.
#pragma once

#include <cstdint>
#include <vector>

#include "core/screen_map.h"
#include "picture/crisp_scale.h"
#include "picture/layout.h"
#include "picture/palette_dac.h"

struct ScaledPicture {
  int width = 0, height = 0;
  PictureRect picture{};  // where the 4:3 picture lies inside, the rest black
  CrispScale scaler;
  std::uint32_t colours[256] = {};  // the palette as four bytes: red, green, blue, 255
  std::vector<std::uint8_t> rgba;   // width x height pixels of red, green, blue, 255
};

// `palette` in 8-bit units (widen_palette). Allocates the picture: throws std::bad_alloc when the
// memory cannot be had.
void prepare_scaled_picture(ScaledPicture& scaled, int width, int height, const Palette8& palette);

// Scales `frame` into scaled.rgba and returns it.
const std::uint8_t* scale_frame(ScaledPicture& scaled, const FrameBuffer& frame);

// The size a screenshot of a window saves its picture at: the window's 4:3 picture (`shown`,
// letterbox of the window) to the pixel, its height cut to a multiple of 3 so that the file is
// exactly 4:3 with no bar; at 0,0; never smaller than 1280x960, so a small window still gives a picture
// worth sharing.
PictureRect screenshot_picture_size(const PictureRect& shown);
