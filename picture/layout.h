// Where the 320x200 screen goes in a window or a file: the 4:3 picture (each pixel 1.2 times as
// tall as wide, as on the monitors the mode was made for), centred and letterboxed in black. The
// desktop and Windows hosts use these when they open the window and at every presented frame;
// bumpshot when it writes a picture at a chosen size.
#pragma once

struct PictureRect {
  int x, y, width, height;
};

// The largest 4:3 rectangle centred in an output of `width` x `height` pixels.
PictureRect letterbox(int width, int height);

// The two black bars beside (or above and below) the picture of letterbox(width, height); a bar
// is empty when the picture fills that side.
struct LetterboxBars {
  PictureRect first, second;
};
LetterboxBars letterbox_bars(int width, int height);

// The whole-number factor of the crisp nearest-neighbour prescale for a picture `picture_width`
// pixels wide: the widest prescale that the final smooth scale only enlarges (at least 1).
int prescale_factor(int picture_width);

// The window's first size in screen units: 1280x960, or 4:3 within nine tenths of a smaller
// usable desktop area.
PictureRect opening_size(int usable_width, int usable_height);
