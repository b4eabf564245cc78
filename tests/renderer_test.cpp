// The vector renderers against the plain loops, byte for byte over whole frame buffers: on the
// programs' own maps along their light paths, and on random maps whose slopes use the whole
// signed 8-bit range, so that clipping (render_sweep) and the ends of the map (render_linear)
// are hit on every axis. Maps live in heap blocks of exactly their size, so the sanitizer build
// catches any look-up outside them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_features.h"
#include "core/render_sweep.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpsoft/render_linear.h"
#include "programs/bumpxy/bumpxy.h"
#include "tests/support/effect_harness.h"

namespace {

constexpr std::uint8_t kSentinel = 0xA5;  // what an unwritten pixel keeps

using SweepRenderer = void (*)(FrameBuffer&, const LightMap&, const SlopeMap&, const SlopeMap&,
                               const RowOffsetTable&, LightPosition);
using LinearRenderer = void (*)(FrameBuffer&, const LightMap&, const SlopeMap&, std::int32_t);

// One shape serves both renderer kinds. The name goes into the failure messages, so that they say
// which variant differed.
template <typename Renderer>
struct Implementation {
  const char* name;
  Renderer render;
};

// The dispatching entry point and every implementation this CPU can run.
std::vector<Implementation<SweepRenderer>> sweep_implementations() {
  std::vector<Implementation<SweepRenderer>> list = {{"render_sweep", render_sweep}};
#if BUMPFX_X86_64
  // SSE2 belongs to every x86-64 processor and needs no check. AVX2 does not, and calling that
  // variant on a processor without it would stop the test program with an illegal instruction.
  list.push_back({"sse2", render_sweep_sse2});
  if (cpu_has_avx2()) list.push_back({"avx2", render_sweep_avx2});
#endif
#if BUMPFX_ARM64
  list.push_back({"neon", render_sweep_neon});
#endif
  return list;
}

std::vector<Implementation<LinearRenderer>> linear_implementations() {
  std::vector<Implementation<LinearRenderer>> list = {{"render_linear", bumpsoft::render_linear}};
#if BUMPFX_X86_64
  list.push_back({"sse2", bumpsoft::render_linear_sse2});
  if (cpu_has_avx2()) list.push_back({"avx2", bumpsoft::render_linear_avx2});
#endif
#if BUMPFX_ARM64
  list.push_back({"neon", bumpsoft::render_linear_neon});
#endif
  return list;
}

// A block of exactly `bytes` bytes on the heap, seen as one of the fixed-size map types.
class HeapBlock {
 public:
  // Parentheses pick the vector constructor that takes a count and a fill value; braces would
  // prefer the initializer-list one, which takes both as elements.
  HeapBlock(std::size_t bytes, std::uint8_t fill) : bytes_(bytes, fill) {}
  // No size is checked here: the caller must ask for a type that fits in the block. The reference
  // lasts only as long as the block keeps its storage.
  template <typename Map>
  Map& as() {
    return *reinterpret_cast<Map*>(bytes_.data());
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads kMapBytes bytes whatever type the caller passes, so the pointer must lead to a whole map.
HeapBlock copy_of(const void* map) {
  HeapBlock block(kMapBytes, 0);
  std::memcpy(block.bytes().data(), map, kMapBytes);
  return block;
}

// Frames 0 to 300 and the frames around one million, where the angles have grown large.
std::vector<long> frames_to_check() {
  // 301 + 21 = 322 frames, in rising order because positions_at relies on it.
  std::vector<long> frames;
  for (long f = 0; f <= 300; ++f) frames.push_back(f);
  for (long f = 999'990; f <= 1'000'010; ++f) frames.push_back(f);
  return frames;
}

// Walks a light path from angle 0 and keeps the positions of the given (increasing) frames; the
// frames between only advance the angles, as a skipped frame does, since the sines cost most.
template <typename NextLight, typename AdvanceAngles>
std::vector<LightPosition> positions_at(const std::vector<long>& frames, NextLight next_light,
                                        AdvanceAngles advance_angles) {
  std::vector<LightPosition> positions;
  long frame = 0;
  for (const long wanted : frames) {
    for (; frame < wanted; ++frame) advance_angles();
    positions.push_back(next_light());
    ++frame;
  }
  return positions;
}

std::vector<LightPosition> sweep_path(const std::vector<long>& frames, const RowOffsetTable& rows) {
  AngleAccumulator angle1{}, angle2{};
  return positions_at(
      frames, [&] { return sweep_light(angle1, angle2, rows); }, [&] { advance_sweep_angles(angle1, angle2); });
}

// The whole 64000 bytes, the unwritten pixels included.
void expect_same_frame(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                       const std::string& what) {
  int first_difference = -1;
  for (int p = 0; p < kScreenPixels && first_difference < 0; ++p) {
    if (expected[p] != actual[p]) first_difference = p;
  }
  EXPECT_EQ(first_difference, -1) << what << ": pixel (" << first_difference % kScreenWidth << ", "
                                  << first_difference / kScreenWidth << ") is "
                                  << int{actual[first_difference < 0 ? 0 : first_difference]}
                                  << ", the plain loop gives "
                                  << int{expected[first_difference < 0 ? 0 : first_difference]};
}

std::string describe(const char* implementation, const char* maps, int lx, int ly) {
  return std::string(implementation) + " on " + maps + " at light (" + std::to_string(lx) + ", " +
         std::to_string(ly) + ")";
}

void expect_sweep_matches(const LightMap& light, const SlopeMap& slopes_x, const SlopeMap& slopes_y,
                          const RowOffsetTable& rows, LightPosition position, const char* maps) {
  // Expected and actual buffers start with the same sentinel, so a pixel that both renderers leave
  // alone compares equal. The plain loop runs once and serves all implementations.
  HeapBlock expected(kScreenPixels, kSentinel);
  render_sweep_reference(expected.as<FrameBuffer>(), light, slopes_x, slopes_y, rows, position);
  for (const auto& implementation : sweep_implementations()) {
    // Each implementation gets a new buffer. In a shared one, a pixel it failed to write would
    // still hold the right value from the one before.
    HeapBlock actual(kScreenPixels, kSentinel);
    implementation.render(actual.as<FrameBuffer>(), light, slopes_x, slopes_y, rows, position);
    expect_same_frame(expected.bytes(), actual.bytes(),
                      describe(implementation.name, maps, position.lx, position.ly));
  }
}

void expect_linear_matches(const LightMap& light, const SlopeMap& slopes, std::int32_t offset, const char* maps) {
  HeapBlock expected(kScreenPixels, kSentinel);
  bumpsoft::render_linear_reference(expected.as<FrameBuffer>(), light, slopes, offset);
  for (const auto& implementation : linear_implementations()) {
    HeapBlock actual(kScreenPixels, kSentinel);
    implementation.render(actual.as<FrameBuffer>(), light, slopes, offset);
    expect_same_frame(expected.bytes(), actual.bytes(),
                      std::string(implementation.name) + " on " + maps + " at offset " + std::to_string(offset));
  }
}

// ---- the programs' own maps along their light paths ----

TEST(FastRenderers, BumpxyFramesMatchThePlainLoop) {
  start_in_memory(bumpxy::program);
  const bumpxy::Maps maps = bumpxy::built_maps();
  HeapBlock light = copy_of(maps.light), slopes_x = copy_of(maps.slopes_x), slopes_y = copy_of(maps.slopes_y);
  for (const LightPosition& position : sweep_path(frames_to_check(), *maps.rows)) {
    expect_sweep_matches(light.as<LightMap>(), slopes_x.as<SlopeMap>(), slopes_y.as<SlopeMap>(), *maps.rows,
                         position, "bumpxy");
  }
}

TEST(FastRenderers, BumpdiagFramesMatchThePlainLoop) {
  start_in_memory(bumpdiag::program);
  const bumpdiag::Maps maps = bumpdiag::built_maps();
  HeapBlock light = copy_of(maps.light), slopes = copy_of(maps.slopes);
  for (const LightPosition& position : sweep_path(frames_to_check(), *maps.rows)) {
    expect_sweep_matches(light.as<LightMap>(), slopes.as<SlopeMap>(), slopes.as<SlopeMap>(), *maps.rows, position,
                         "bumpdiag");
  }
}

TEST(FastRenderers, BumpsoftFramesMatchThePlainLoop) {
  start_in_memory(bumpsoft::program);
  const bumpsoft::Maps maps = bumpsoft::built_maps();
  HeapBlock light = copy_of(maps.light), slopes = copy_of(maps.slopes);
  AngleAccumulator angle{};
  for (const LightPosition& position :
       positions_at(
           frames_to_check(), [&] { return bumpsoft::soft_light(angle); },
           [&] { advance_angle(angle, bumpsoft::kAngleStep); })) {
    expect_linear_matches(light.as<LightMap>(), slopes.as<SlopeMap>(), position.offset, "bumpsoft");
  }
}

// ---- random maps over the whole slope range ----

struct SlopeRecipe {
  const char* name;
  // Both ends are inclusive and must stay within -128 to 127, as each slope is stored in one byte.
  int low, high;    // each slope drawn uniformly from low to high
  int longest_run;  // and held for 1 to longest_run pixels: runs make equal-slope steps
};

// Random light bytes 0 to 255 (any wrong index shows) and slopes from one recipe.
const SlopeRecipe kSlopeRecipes[] = {
    {"slopes -128..127", -128, 127, 1},
    {"slopes -128..-120", -128, -120, 1},
    {"slopes 120..127", 120, 127, 1},
    {"slopes -3..3", -3, 3, 1},
    {"runs of slopes -128..127", -128, 127, 40},
    {"slopes all -128", -128, -128, 1},
    {"slopes all 127", 127, 127, 1},
    {"slopes all 0", 0, 0, 1},
};

HeapBlock random_light(std::mt19937& random) {
  HeapBlock light(kMapBytes, 0);
  // Drawn as int because the standard does not define uniform_int_distribution for byte types.
  std::uniform_int_distribution<int> value(0, 255);
  for (std::uint8_t& byte : light.bytes()) byte = static_cast<std::uint8_t>(value(random));
  return light;
}

HeapBlock random_slopes(std::mt19937& random, const SlopeRecipe& recipe) {
  HeapBlock slopes(kMapBytes, 0);
  std::uniform_int_distribution<int> value(recipe.low, recipe.high);
  std::uniform_int_distribution<int> run(1, recipe.longest_run);
  std::vector<std::uint8_t>& bytes = slopes.bytes();
  for (std::size_t p = 0; p < bytes.size();) {
    // The cast keeps the bit pattern: -128 is stored as 128 and reads back as -128 through
    // SlopeMap.
    const auto slope = static_cast<std::uint8_t>(value(random));
    // A run is at least 1 long, so the outer loop always moves on, and the size check cuts the
    // last run at the end of the map. Runs take no notice of row ends.
    for (int left = run(random); left > 0 && p < bytes.size(); --left) bytes[p++] = slope;
  }
  return slopes;
}

// The light's reach on both axes, its ends and the values around 0 and around the map's middle.
const int kLightColumns[] = {-160, -159, -129, -100, -1, 0, 1, 64, 127, 128, 159, 160};
// With the 12 columns this makes 108 light positions for each of the 8 recipes.
const int kLightRows[] = {-100, -99, -64, -1, 0, 1, 50, 99, 100};

TEST(FastRenderers, SweepMatchesThePlainLoopOnRandomMaps) {
  RowOffsetTable rows;
  build_row_offsets(rows);
  std::mt19937 random(20240611);
  for (const SlopeRecipe& recipe : kSlopeRecipes) {
    HeapBlock light = random_light(random);
    HeapBlock slopes_x = random_slopes(random, recipe), slopes_y = random_slopes(random, recipe);
    for (const int lx : kLightColumns) {
      for (const int ly : kLightRows) {
        const LightPosition position{lx, ly, lx + kScreenWidth * ly};
        expect_sweep_matches(light.as<LightMap>(), slopes_x.as<SlopeMap>(), slopes_y.as<SlopeMap>(), rows,
                             position, recipe.name);
      }
    }
  }
}

TEST(FastRenderers, LinearMatchesThePlainLoopOverEveryReachableOffset) {
  std::mt19937 random(20240612);
  std::vector<std::int32_t> offsets = {-32160, -32159, -321, -320, -1, 0, 1, 320, 321, 32159, 32160};
  for (std::int32_t offset = -32160; offset <= 32160; offset += 1103) offsets.push_back(offset);
  for (const SlopeRecipe& recipe : kSlopeRecipes) {
    HeapBlock light = random_light(random), slopes = random_slopes(random, recipe);
    for (const std::int32_t offset : offsets) {
      expect_linear_matches(light.as<LightMap>(), slopes.as<SlopeMap>(), offset, recipe.name);
    }
  }
}

// ---- what must stay unwritten ----

struct UnwrittenCase {
  int lx, ly;
};

// Light beyond every corner and none at all; slopes all 0 so every step holds lit pixels.
const UnwrittenCase kUnwrittenCases[] = {{0, 0}, {-160, -100}, {160, 100}, {-160, 100}, {160, -100}};

TEST(FastRenderers, SweepLeavesRowZeroAndColumnZero) {
  RowOffsetTable rows;
  build_row_offsets(rows);
  HeapBlock light(kMapBytes, 77), slopes(kMapBytes, 0);
  for (const UnwrittenCase& c : kUnwrittenCases) {
    for (const auto& implementation : sweep_implementations()) {
      HeapBlock screen(kScreenPixels, kSentinel);
      implementation.render(screen.as<FrameBuffer>(), light.as<LightMap>(), slopes.as<SlopeMap>(),
                            slopes.as<SlopeMap>(), rows, {c.lx, c.ly, c.lx + kScreenWidth * c.ly});
      const std::string what = describe(implementation.name, "flat slopes", c.lx, c.ly);
      int written = 0;
      for (int x = 0; x < kScreenWidth; ++x) written += screen.bytes()[x] != kSentinel;
      for (int y = 1; y < kScreenHeight; ++y) written += screen.bytes()[y * kScreenWidth] != kSentinel;
      EXPECT_EQ(written, 0) << what;
      EXPECT_NE(screen.bytes()[kScreenWidth + 1], kSentinel) << what;   // pixel (1, 1)
      EXPECT_NE(screen.bytes()[kScreenPixels - 1], kSentinel) << what;  // pixel (319, 199)
    }
  }
}

TEST(FastRenderers, LinearLeavesEverythingOutsideItsRange) {
  HeapBlock light(kMapBytes, 77), slopes(kMapBytes, 0);
  for (const UnwrittenCase& c : kUnwrittenCases) {
    for (const auto& implementation : linear_implementations()) {
      HeapBlock screen(kScreenPixels, kSentinel);
      const std::int32_t offset = c.lx + kScreenWidth * c.ly;
      implementation.render(screen.as<FrameBuffer>(), light.as<LightMap>(), slopes.as<SlopeMap>(), offset);
      int written = 0;
      for (int p = 0; p < bumpsoft::kFirstPixel; ++p) written += screen.bytes()[p] != kSentinel;
      for (int p = bumpsoft::kEndPixel; p < kScreenPixels; ++p) written += screen.bytes()[p] != kSentinel;
      EXPECT_EQ(written, 0) << implementation.name << " at offset " << offset;
      EXPECT_NE(screen.bytes()[bumpsoft::kFirstPixel], kSentinel) << implementation.name;
      EXPECT_NE(screen.bytes()[bumpsoft::kEndPixel - 1], kSentinel) << implementation.name;
    }
  }
}

}  // namespace
