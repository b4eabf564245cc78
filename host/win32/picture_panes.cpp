/*
 * Cuts each area to the bitmap, fits a letterboxed picture inside what is left and prepares a
 * scaler for it, so drawing a frame only has to find each pane's first byte and run its scaler.
 */
#include "host/win32/picture_panes.h"

#include <algorithm>

std::vector<PicturePane> picture_panes(int width, int height, const std::vector<PictureRect>& areas) {
  std::vector<PicturePane> panes;
  for (const PictureRect& area : areas) {
    const int left = std::max(area.x, 0), top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, width), bottom = std::min(area.y + area.height, height);
    if (right <= left || bottom <= top) continue;
    PictureRect place = letterbox(right - left, bottom - top);
    if (place.width <= 0 || place.height <= 0) continue;
    // letterbox is given only the cut area's size, so its offsets count from that area's corner;
    // without this shift a second monitor's picture would land on the first's.
    place.x += left;
    place.y += top;
    panes.push_back({place, {}});
    prepare_crisp_scale(panes.back().scaler, place.width, place.height);
  }
  return panes;
}

void draw_panes(std::vector<PicturePane>& panes, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                std::uint8_t* pixels, int pitch) {
  for (PicturePane& pane : panes) {
    std::uint8_t* origin = pixels + static_cast<std::ptrdiff_t>(pane.picture.y) * pitch +
                           static_cast<std::ptrdiff_t>(pane.picture.x) * 4;
    crisp_scale_streaming(pane.scaler, screen, colours, origin, pitch);
  }
}
