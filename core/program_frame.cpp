/*
 * Runs a program from start-up to exit and supplies the arithmetic its frames share. Angles
 * persist as 6-byte reals: a frame widens them to find the light position, then adds the steps and
 * narrows the sums back. The resulting position, the row table and the slope maps select which
 * light-map byte each pixel shows. Map requests go through a replaceable allocator, and a failed
 * one ends the process.
 */
#include "program_frame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "display_port.h"
#include "extended.h"
#include "light_spot.h"

static_assert(std::numeric_limits<long double>::digits >= kExtendedDigits,
              "narrow reads a 64-bit significand out of long double");

namespace {

constexpr int kFloat48Bias = 129;
constexpr int kFractionBits = 39;

}  // namespace

long double widen(Float48 value) {
  const std::uint8_t* b = value.bytes;
  if (b[0] == 0) return 0.0L;
  std::uint64_t fraction = 0;
  // Starts at byte 5 so that the sign lands in bit 39, above the 39 fraction bits.
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
  const bool negative = (fraction >> kFractionBits) & 1u;
  fraction &= (std::uint64_t{1} << kFractionBits) - 1;
  const std::uint64_t significand = (std::uint64_t{1} << kFractionBits) | fraction;
  const long double magnitude = std::ldexp(static_cast<long double>(significand),
                                           b[0] - kFloat48Bias - kFractionBits);
  return negative ? -magnitude : magnitude;
}

// Works on the magnitude and puts the sign back at the end. For 1.0, frexp gives 0.5 and exponent
// 1, so kept is 2^39 and the stored exponent byte is 129.
Float48 narrow(long double value) {
  Float48 result{};
  if (value == 0.0L) return result;
  int exponent = 0;
  const long double mantissa = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  const std::uint64_t significand = static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
  std::uint64_t kept = significand >> 24;  // 40 bits, the top one set
  if ((significand >> 23) & 1u) ++kept;
  // Rounding up forty one-bits gives 2^40, which no longer fits; halving it to 2^39 and raising
  // the exponent keeps the value.
  if (kept >> 40) {  // carried out of the significand
    kept >>= 1;
    ++exponent;
  }
  // value = kept * 2^(exponent - 40) = (1 + fraction / 2^39) * 2^(exponent - 1)
  const int biased = exponent - 1 + kFloat48Bias;
  if (biased <= 0) return result;  // below the format's range: zero, as the original flushes
  std::uint64_t fraction = kept & ((std::uint64_t{1} << kFractionBits) - 1);
  if (value < 0) fraction |= std::uint64_t{1} << kFractionBits;
  result.bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 1; i <= 5; ++i) {
    result.bytes[i] = static_cast<std::uint8_t>(fraction);
    fraction >>= 8;
  }
  return result;
}

// The sum is narrowed at each step, so rounding accumulates in the stored angle. Holding a wider
// running angle would lead to different light positions.
void advance_angle(AngleAccumulator& accumulator, long double step) {
  accumulator.angle = narrow(add_extended(widen(accumulator.angle), step));
}

std::int32_t light_coordinate_sin(long double angle, float amplitude) {
  return static_cast<std::int32_t>(
      std::lrint(multiply_extended(sin_extended(angle), static_cast<long double>(amplitude))));
}

void build_row_offsets(RowOffsetTable& table) {
  // The shift by kRowOffsetReach lets negative row numbers index the table from 0.
  for (int i = -kRowOffsetReach; i <= kRowOffsetReach; ++i) table[i + kRowOffsetReach] = 320 * i;
}

void advance_sweep_angles(AngleAccumulator& angle1, AngleAccumulator& angle2) {
  advance_angle(angle1, kAngle1Step);
  advance_angle(angle2, kAngle2Step);
}

// Reads both angles before advancing them, so the first frame after a reset uses angle 0 and gets
// lx = ly = 0. Call it once per drawn frame, since each call moves the light on.
LightPosition sweep_light(AngleAccumulator& angle1, AngleAccumulator& angle2,
                          const RowOffsetTable& rows) {
  LightPosition position{};
  position.lx = light_coordinate_sin(widen(angle1.angle), kHorizontalAmplitude);
  position.ly = light_coordinate_sin(widen(angle2.angle), kVerticalAmplitude);
  position.offset = position.lx + row_offset(rows, position.ly);
  advance_sweep_angles(angle1, angle2);
  return position;
}

void render_sweep_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                            const SlopeMap& slopes_y, const RowOffsetTable& rows,
                            LightPosition position) {
  int row_base = kScreenWidth;  // advances by one row instead of multiplying
  for (int y = 1; y < kScreenHeight; ++y, row_base += kScreenWidth) {
    for (int x = 1; x < kScreenWidth; ++x) {
      const int p = row_base + x;
      const int gx = slopes_x[p];
      const int gy = slopes_y[p];
      const int u = position.lx + x + gx;
      const int v = position.ly + y + gy;
      // Column and row are tested separately because a column of 320 would still give a valid
      // index, that of the next row's first pixel.
      const bool inside = u >= 0 && u < kScreenWidth && v >= 0 && v < kScreenHeight;
      // The sum equals 320 * v + u, put together from the precomputed offset and the table. Row 0
      // and column 0 of the screen are not written here.
      screen[p] = inside ? light[position.offset + p + row_offset(rows, gy) + gx] : 0;
    }
  }
}

// The executable's first byte, placed by the linker; its address is the load address.
extern "C" const char __executable_start[];

namespace {

MapAllocator map_allocator = nullptr;

[[noreturn]] void report_map_failure(const void* return_address) {
  // An offset of 0x12345 from the load address prints as 0001:2345.
  const auto location = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(return_address) -
                                                   reinterpret_cast<std::uintptr_t>(__executable_start));
  std::printf("Runtime error 203 at %04X:%04X.\r\n", location >> 16, location & 0xFFFFu);
  std::fflush(stdout);
  terminate(203);
}

}  // namespace

void set_map_allocator(MapAllocator allocator) { map_allocator = allocator; }

__attribute__((noinline)) void* obtain_map() {
  void* map = map_allocator ? map_allocator(kMapBytes) : std::malloc(kMapBytes);
  if (map == nullptr) report_map_failure(__builtin_return_address(0));
  // Clearing here also covers buffers that a replacement allocator hands out again.
  std::memset(map, 0, kMapBytes);  // no byte of a map is ever left undefined
  return map;
}

void require_coprocessor() {
  const char* declared = std::getenv("87");
  // Without the variable the unit is probed; every x86-64 processor has one.
  const bool present = declared == nullptr || declared[0] == 'Y' || declared[0] == 'y';
  if (present) return;
  std::fputs("Numeric co-processor required\r\n", stdout);
  std::fflush(stdout);
  terminate(255);
}

// Building comes before the mode switch, so a failed map request reports while the display is
// still untouched. The ramp must follow the switch, which resets the palette.
void start_effect(const EffectProgram& program) {
  require_coprocessor();
  program.build();
  set_graphics_mode(program.name);
  load_ramp();
  program.reset_angles();
}

void run_effect(const EffectProgram& program) {
  start_effect(program);
  while (!escape_pressed()) program.frame();
  set_text_mode();
  terminate(0);
}
