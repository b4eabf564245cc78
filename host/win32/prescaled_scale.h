// The second half of the crisp 4:3 scale on Windows: GDI enlarges the 256-colour screen DIB by a
// whole number (nearest neighbour, through its colour table), and this scales that picture
// linearly to the window's size, pixel for pixel as the desktop host's crisp_scale does from the
// screen itself. Kept free of Windows headers, so the tests can hold the two against each other.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/crisp_scale.h"

struct PrescaledScaler {
  int width = 0, height = 0;  // the picture's size
  int factor = 0;             // the whole-number enlargement GDI makes first
  std::vector<ScaleTap> columns, rows;  // in enlarged pixels
  std::vector<int> edge_columns;        // the columns whose tap mixes two enlarged pixels
  std::vector<std::uint32_t> wide_rows;  // one enlarged row per screen row, scaled to the width
};

// Sizes the scaler for a picture of width x height pixels (the enlargement is prescale_factor of
// the width); costs an allocation, so only on resize.
void prepare_prescaled_scaler(PrescaledScaler& scaler, int width, int height);

// Writes the picture from `enlarged`, the screen enlarged by scaler.factor (320 * factor pixels a
// row, 200 * factor rows, 32-bit pixels of 8-bit channels); `pixels` is the picture's top-left
// pixel, `pitch` the bytes from one output row to the next.
void scale_prescaled(PrescaledScaler& scaler, const std::uint32_t* enlarged, std::uint8_t* pixels, int pitch);
