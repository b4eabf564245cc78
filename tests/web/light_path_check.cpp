// Prints what the extended-precision arithmetic decides, so the same source built natively and
// as WebAssembly (where long double is quad) can be compared line by line: the rounding helpers
// on ties, the light map, and the light positions of both light paths up to a far frame, with a
// digest of every frame on the way. The browser tests run both builds and diff their output.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/extended.h"
#include "core/light_spot.h"
#include "core/effect.h"
#include "core/float48.h"
#include "core/sweep_light.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "text/parse_number.h"

namespace {

// Significand and exponent, identical text for equal 64-bit values in either long double format.
void print_extended(const char* what, long double value) {
  int exponent = 0;
  const long double mantissa = std::frexp(std::fabs(value), &exponent);
  const auto significand = static_cast<std::uint64_t>(std::ldexp(mantissa, kExtendedDigits));
  std::printf("%s %c%016llx p%d\n", what, value < 0 ? '-' : '+', static_cast<unsigned long long>(significand),
              exponent);
}

// FNV-1a over 32-bit words.
struct Digest {
  std::uint64_t state = 0xcbf29ce484222325ull;
  void add(std::uint32_t word) {
    for (int i = 0; i < 4; ++i, word >>= 8) state = (state ^ (word & 0xFFu)) * 0x100000001b3ull;
  }
};

constexpr long kWindow = 3;  // frames printed on each side of a milestone

void print_rounding_cases() {
  const long double tiny = std::ldexp(1.0L, -120);
  print_extended("sum tie plus sliver", add_extended(1.0L, std::ldexp(1.0L, -64) + tiny));
  print_extended("sum tie minus sliver",
                 add_extended(1.0L + std::ldexp(1.0L, -62), -(std::ldexp(1.0L, -64) + tiny)));
  print_extended("product tie plus sliver",
                 multiply_extended(1.0L + std::ldexp(1.0L, -56),
                                   1.0L + std::ldexp(1.0L, -8) + std::ldexp(1.0L, -60)));
  print_extended("sqrt 2", sqrt_extended(2.0L));
  print_extended("sin 1", sin_extended(1.0L));
  print_extended("cos 1", cos_extended(1.0L));
  AngleAccumulator angle{extended_to_float48(1.0L)};
  advance_angle(angle, std::ldexp(1.0L, -40) - std::ldexp(1.0L, -65));
  print_extended("angle carry", float48_to_extended(angle.angle));
}

void print_light_map() {
  static LightMap light;
  build_light_map(light);
  Digest digest;
  for (int p = 0; p < kScreenPixels; ++p) digest.add(light[p]);
  std::printf("light map %016llx\n", static_cast<unsigned long long>(digest.state));
}

void print_position(const char* name, long frame, LightPosition position) {
  std::printf("%s frame %ld: %d %d\n", name, frame, position.lx, position.ly);
}

// Every frame's position from 0 to `digest_frames` goes into the digest and the last few are
// printed; then the angles alone move on (as skipped frames do) to the frames around `far_frame`.
template <typename NextPosition, typename AdvanceAngles>
void print_light_path(const char* name, long digest_frames, long far_frame, NextPosition next_position,
                      AdvanceAngles advance_angles) {
  Digest digest;
  for (long frame = 0; frame <= digest_frames; ++frame) {
    const LightPosition position = next_position();
    digest.add(static_cast<std::uint32_t>(position.lx));
    digest.add(static_cast<std::uint32_t>(position.ly));
    if (frame >= digest_frames - 2 * kWindow) print_position(name, frame, position);
  }
  std::printf("%s frames 0-%ld digest %016llx\n", name, digest_frames,
              static_cast<unsigned long long>(digest.state));
  for (long frame = digest_frames + 1; frame <= far_frame + kWindow; ++frame) {
    if (frame < far_frame - kWindow) {
      advance_angles();
    } else {
      print_position(name, frame, next_position());
    }
  }
}

}  // namespace

// usage: light_path_check [DIGEST-FRAMES [FAR-FRAME]]   (defaults 1000003 and 10000000)
int main(int argc, char** argv) {
  long frames[] = {1'000'003, 10'000'000};
  for (int i = 1; i < argc && i <= 2; ++i) {
    std::uint64_t value = 0;
    // Bounded so that the far frame plus its window still fits a long.
    if (parse_number(argv[i], std::numeric_limits<long>::max() - 2 * kWindow, value) != NumberRead::kNumber) {
      std::fprintf(stderr, "usage: light_path_check [DIGEST-FRAMES [FAR-FRAME]]\n");
      return 2;
    }
    frames[i - 1] = static_cast<long>(value);
  }
  const long digest_frames = frames[0];
  const long far_frame = std::max(frames[1], digest_frames + kWindow + 1);
  print_rounding_cases();
  print_light_map();

  static RowOffsetTable rows;
  build_row_offsets(rows);
  AngleAccumulator angle1{}, angle2{}, soft_angle{};
  print_light_path(
      "sweep", digest_frames, far_frame, [&] { return sweep_light(angle1, angle2, rows); },
      [&] {
        advance_angle(angle1, kColumnAngleStep);
        advance_angle(angle2, kRowAngleStep);
      });
  print_light_path(
      "soft", digest_frames, far_frame, [&] { return bumpsoft::soft_light(soft_angle); },
      [&] { advance_angle(soft_angle, bumpsoft::kAngleStep); });
  return 0;
}
