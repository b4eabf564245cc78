#include "host/win32/prescaled_scale.h"

#include <cstring>

#include "core/screen_map.h"
#include "picture/pixel_mix.h"
#include "picture/layout.h"

void prepare_prescaled_scaler(PrescaledScaler& scaler, int width, int height) {
  scaler.width = width;
  scaler.height = height;
  scaler.factor = prescale_factor(width);
  // Taps over the enlarged pixels themselves: where two neighbours are the same screen pixel the
  // mix gives that pixel back exactly, so the picture is crisp_scale's.
  scaler.columns = scale_taps(width, kScreenWidth * scaler.factor, 1);
  scaler.rows = scale_taps(height, kScreenHeight * scaler.factor, 1);
  scaler.edge_columns.clear();
  for (int x = 0; x < width; ++x)
    if (scaler.columns[x].weight != 0 && scaler.columns[x].first / scaler.factor != scaler.columns[x].second / scaler.factor)
      scaler.edge_columns.push_back(x);
  scaler.wide_rows.assign(static_cast<std::size_t>(width) * kScreenHeight, 0);
}

void scale_prescaled(PrescaledScaler& scaler, const std::uint32_t* enlarged, std::uint8_t* pixels, int pitch) {
  const int width = scaler.width, factor = scaler.factor;
  const std::size_t enlarged_width = static_cast<std::size_t>(kScreenWidth) * factor;
  // The rows of one screen row are alike after a nearest-neighbour enlargement: one of each will do.
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint32_t* source = enlarged + static_cast<std::size_t>(y) * factor * enlarged_width;
    std::uint32_t* wide = scaler.wide_rows.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) wide[x] = source[scaler.columns[x].first];
    for (const int x : scaler.edge_columns) {
      const ScaleTap tap = scaler.columns[x];
      wide[x] = mix(wide[x], source[tap.second], tap.weight);
    }
  }
  const int row_bytes = width * 4;
  for (int y = 0; y < scaler.height; ++y) {
    const ScaleTap tap = scaler.rows[y];
    const int first_row = tap.first / factor, second_row = tap.second / factor;
    const auto* first = reinterpret_cast<const std::uint8_t*>(scaler.wide_rows.data() +
                                                              static_cast<std::size_t>(first_row) * width);
    const auto* second = reinterpret_cast<const std::uint8_t*>(scaler.wide_rows.data() +
                                                               static_cast<std::size_t>(second_row) * width);
    std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    if (tap.weight == 0 || first_row == second_row) {
      std::memcpy(out, first, row_bytes);  // inside a screen row: a plain copy
    } else {
      mix_rows(out, first, second, row_bytes, tap.weight);
    }
  }
}
