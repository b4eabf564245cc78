// The light path of bumpxy and bumpdiag: two angles that grow by fixed steps, one driving the
// light's column and one its row through a sine each, and the table of row offsets that turns a
// row count into an index offset. sweep_program.h draws with it; tests check it frame by frame.
#pragma once

#include <cstdint>

#include "float48.h"

// Step of the column angle: 0.2182346238746 rad a frame, one unit in the last place above the
// nearest extended value.
constexpr long double kColumnAngleStep = 0xDF78E5B195C73A3Ep-66L;
// Step of the row angle: 0.123947598434 rad a frame.
constexpr long double kRowAngleStep = 0xFDD83D0D88BF2304p-67L;
constexpr float kHorizontalAmplitude = 160.0f;
constexpr float kVerticalAmplitude = 100.0f;

// round(sin(angle) * amplitude), all in extended precision, halves to even.
std::int32_t light_coordinate_sin(long double angle, float amplitude);

// Entry i (-410 to 410) holds 320*i, stored at index i + 410.
constexpr int kRowOffsetReach = 410;
using RowOffsetTable = std::int32_t[2 * kRowOffsetReach + 1];

inline std::int32_t row_offset(const RowOffsetTable& table, int rows) { return table[rows + kRowOffsetReach]; }

void build_row_offsets(RowOffsetTable& table);

struct LightPosition {
  std::int32_t lx, ly;  // the light map is read shifted by (lx, ly)
  std::int32_t offset;  // lx + 320*ly
};

// Both angles advanced by their steps, as at the end of every frame.
void advance_sweep_angles(AngleAccumulator& column_angle, AngleAccumulator& row_angle);

// The light of this frame from both angles, then both angles advanced by their steps.
LightPosition sweep_light(AngleAccumulator& column_angle, AngleAccumulator& row_angle, const RowOffsetTable& rows);
