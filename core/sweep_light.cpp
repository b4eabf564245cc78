/*
 * Turns two growing angles into the light's position for a frame: a scaled, rounded sine per axis,
 * joined into one index offset through the row table, which must be built first.
 */
#include "sweep_light.h"

#include <cmath>

#include "extended.h"

std::int32_t light_coordinate_sin(long double angle, float amplitude) {
  return static_cast<std::int32_t>(
      std::lrint(multiply_extended(sin_extended(angle), static_cast<long double>(amplitude))));
}

void build_row_offsets(RowOffsetTable& table) {
  for (int i = -kRowOffsetReach; i <= kRowOffsetReach; ++i) table[i + kRowOffsetReach] = 320 * i;
}

void advance_sweep_angles(AngleAccumulator& column_angle, AngleAccumulator& row_angle) {
  advance_angle(column_angle, kColumnAngleStep);
  advance_angle(row_angle, kRowAngleStep);
}

LightPosition sweep_light(AngleAccumulator& column_angle, AngleAccumulator& row_angle,
                          const RowOffsetTable& rows) {
  LightPosition position{};
  position.lx = light_coordinate_sin(float48_to_extended(column_angle.angle), kHorizontalAmplitude);
  position.ly = light_coordinate_sin(float48_to_extended(row_angle.angle), kVerticalAmplitude);
  // ly stays within -100 to 100, inside the table's reach; lx 160 with ly -100 gives 160 - 32000 =
  // -31840.
  position.offset = position.lx + row_offset(rows, position.ly);
  // Advancing last lets the first frame after a reset use angle 0.
  advance_sweep_angles(column_angle, row_angle);
  return position;
}
