// The life every program shares and the sweeping light that bumpxy and bumpdiag draw with.
// A program's main hands its steps to run_effect, which checks for the floating-point unit,
// builds the maps, switches the display, runs the frame loop until Esc and exits. The angle
// accumulators keep the 6-byte real format of the original machine, so that frame N lands on the
// same light position at any N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen_map.h"

// ---- 6-byte real angle accumulator ----

// Byte 0: exponent biased by 129 (0 means the value 0). Bytes 1 to 5: 39-bit fraction, least
// significant byte first, sign in the top bit of byte 5. 40 significant bits.
struct Float48 {
  std::uint8_t bytes[6];
};

// Exact: every Float48 value has an extended-precision twin.
long double widen(Float48 value);

// Keeps the top 40 bits of the 64-bit significand and adds 1 when the next lower bit is set
// (halves away from zero, lower bits ignored); a carry out raises the exponent.
Float48 narrow(long double value);

struct AngleAccumulator {
  Float48 angle;  // radians, never reduced modulo 2*pi
};

// Widen, add the step in extended precision, narrow back.
void advance_angle(AngleAccumulator& accumulator, long double step);

// Step of angle 1: 0.2182346238746 rad, one unit in the last place above the nearest extended value.
constexpr long double kAngle1Step = 0xDF78E5B195C73A3Ep-66L;
// Step of angle 2: 0.123947598434 rad.
constexpr long double kAngle2Step = 0xFDD83D0D88BF2304p-67L;
constexpr float kHorizontalAmplitude = 160.0f;
constexpr float kVerticalAmplitude = 100.0f;

// round(sin(angle) * amplitude), all in extended precision, halves to even.
std::int32_t light_coordinate_sin(long double angle, float amplitude);

// ---- sweeping light ----

// Entry i (-410 to 410) holds 320*i, stored at index i + 410.
constexpr int kRowOffsetReach = 410;
using RowOffsetTable = std::int32_t[2 * kRowOffsetReach + 1];

inline std::int32_t row_offset(const RowOffsetTable& table, int rows) {
  return table[rows + kRowOffsetReach];
}

void build_row_offsets(RowOffsetTable& table);

struct LightPosition {
  std::int32_t lx, ly;  // the light map is read shifted by (lx, ly)
  std::int32_t offset;  // lx + 320*ly
};

// Both angles advanced by their steps, as at the end of every frame.
void advance_sweep_angles(AngleAccumulator& angle1, AngleAccumulator& angle2);

// The light of this frame from both angles, then both angles advanced by their steps.
LightPosition sweep_light(AngleAccumulator& angle1, AngleAccumulator& angle2,
                          const RowOffsetTable& rows);

// Draws rows 1 to 199, columns 1 to 319: each pixel shows the light at its own position shifted by
// the light and by its two slopes, or 0 where that column or row lies outside the light map.
// Row 0 and column 0 are not written. Runs the fastest implementation this CPU supports.
void render_sweep(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                  const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position);

// The same frame, one pixel at a time: the plain loop every faster implementation must match.
void render_sweep_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                            const SlopeMap& slopes_y, const RowOffsetTable& rows,
                            LightPosition position);

// ---- program frame ----

// One map buffer of 64001 zero bytes, held until the process ends. When memory runs out it writes
// "Runtime error 203 at SSSS:OOOO." to standard output and terminates with 203; the location is
// the code address just after the failing request, counted from the executable's load address,
// split into its upper and lower 16 bits.
void* obtain_map();

// Tests replace the allocator to inject a failure or reuse buffers; nullptr restores malloc.
using MapAllocator = void* (*)(std::size_t bytes);
void set_map_allocator(MapAllocator allocator);

// Ends the process with "Numeric co-processor required" and 255 when the environment variable
// "87" says the unit is absent (any value not starting with Y or y); unset, the unit is probed.
void require_coprocessor();

// The steps a program supplies. Called by run_effect in the order below; bumpshot calls them too.
struct EffectProgram {
  const char* name;
  void (*build)();         // obtain and fill the maps while the display is untouched
  void (*reset_angles)();  // every angle accumulator of the program to 0
  void (*frame)();         // this frame's light, advance the angles, draw the whole screen
  void (*skip_frame)();    // advance the light path exactly as frame() does, drawing nothing
};

// Everything before the frame loop: coprocessor check, build, graphics mode, ramp, angles to 0.
// Called by run_effect, and by bumpshot to start a program off-screen.
void start_effect(const EffectProgram& program);

// start_effect, then frames until Esc, text mode, exit 0.
[[noreturn]] void run_effect(const EffectProgram& program);
