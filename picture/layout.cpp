/*
 * Works out in whole pixels where the 4:3 picture and its black bars go, how far the screen is
 * prescaled and how large the window opens. letterbox_bars starts from letterbox's result, so both
 * round alike.
 */
#include "picture/layout.h"

#include <algorithm>

#include "core/screen_map.h"

PictureRect letterbox(int width, int height) {
  // Compare width/height with 4/3 in integers; the limiting side fills the output.
  const int picture_width = width * 3 > height * 4 ? height * 4 / 3 : width;
  const int picture_height = width * 3 > height * 4 ? height : width * 3 / 4;
  return {(width - picture_width) / 2, (height - picture_height) / 2, picture_width, picture_height};
}

LetterboxBars letterbox_bars(int width, int height) {
  const PictureRect picture = letterbox(width, height);
  const int right = picture.x + picture.width;
  const int bottom = picture.y + picture.height;
  if (picture.width < width) return {{0, 0, picture.x, height}, {right, 0, width - right, height}};
  return {{0, 0, width, picture.y}, {0, bottom, width, height - bottom}};
}

int prescale_factor(int picture_width) { return std::max(1, picture_width / kScreenWidth); }

PictureRect opening_size(int usable_width, int usable_height) {
  int height = std::min({960, usable_height * 9 / 10, usable_width * 9 / 10 * 3 / 4});
  // A height divisible by 3 makes the 4:3 width exact: 1366x728 gives min(960, 655, 921) = 655,
  // cut to 654, so 872 wide.
  height = std::max(120, height - height % 3);
  return {0, 0, height * 4 / 3, height};
}
