/*
 * Checks the DAC model from single components up to the whole palette. Component writes go through
 * write_all, which records each colour the DAC reports as complete, so a case can compare both
 * which entries were shown and in what order. The last test fills the components directly and
 * compares the two ways of widening them.
 */
#include "picture/palette_dac.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Shown {
  int entry;
  int red, green, blue;
};

std::vector<Shown> write_all(PaletteDac& dac, std::uint8_t first_entry, const std::vector<std::uint8_t>& values) {
  std::vector<Shown> shown;
  dac_begin(dac, first_entry);
  // The callback runs only on a write that completes a blue, so three values add at most one
  // record.
  for (const std::uint8_t value : values)
    dac_write_colour(dac, value, [&shown](int entry, Colour8 colour) {
      shown.push_back({entry, colour.red, colour.green, colour.blue});
    });
  return shown;
}

TEST(PaletteDac, SixBitsWidenSoBlackStaysBlackAndFullBecomes255) {
  // 16 is the first value whose top bits reach the bottom: 16 << 2 is 64, and 16 >> 4 adds 1,
  // giving 65.
  const int cases[][2] = {{0, 0}, {1, 4}, {15, 60}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
  for (const auto& c : cases) EXPECT_EQ(dac_to_8bit(static_cast<std::uint8_t>(c[0])), c[1]) << c[0];
}

TEST(PaletteDac, AnEntryIsShownOnceItsBlueArrivesAndWritingWrapsPastTheLast) {
  struct Case {
    const char* name;
    std::uint8_t first_entry;
    std::vector<std::uint8_t> values;
    std::vector<Shown> expected;
  };
  // Entry 255 starts at component 765; its blue at 767 moves the position to 768 % 768 = 0, so the
  // next three values land in entry 0.
  const Case cases[] = {
      {"one entry", 5, {63, 32, 1}, {{5, 255, 130, 4}}},
      {"red and green alone show nothing", 7, {10, 20}, {}},
      {"two in a row", 0, {1, 2, 3, 4, 5, 6}, {{0, 4, 8, 12}, {1, 16, 20, 24}}},
      {"past entry 255 to entry 0", 255, {0, 0, 63, 63, 0, 0}, {{255, 0, 0, 255}, {0, 255, 0, 0}}},
      {"only six bits are kept", 9, {0xFF, 0x40, 0x7F}, {{9, 255, 0, 255}}},
  };
  for (const Case& c : cases) {
    PaletteDac dac;
    const std::vector<Shown> shown = write_all(dac, c.first_entry, c.values);
    // Stops the test on a length mismatch, so the loop below cannot index past the end of either
    // list.
    ASSERT_EQ(shown.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].entry, c.expected[i].entry) << c.name;
      EXPECT_EQ(shown[i].red, c.expected[i].red) << c.name;
      EXPECT_EQ(shown[i].green, c.expected[i].green) << c.name;
      EXPECT_EQ(shown[i].blue, c.expected[i].blue) << c.name;
    }
  }
}

TEST(PaletteDac, TheWidenedPaletteHoldsEveryEntrysColourInPlace) {
  PaletteDac dac;
  // Steps of 7 modulo 64 run through all the 6-bit values and make neighbouring components differ,
  // so swapped channels would show.
  for (std::size_t i = 0; i < dac.components.size(); ++i)
    dac.components[i] = static_cast<std::uint8_t>((i * 7) % 64);
  const Palette8 widened = widen_palette(dac.components);
  for (int entry = 0; entry < 256; ++entry) {
    const Colour8 colour = entry_colour(dac, entry);
    EXPECT_EQ(widened[3 * entry], colour.red) << entry;
    EXPECT_EQ(widened[3 * entry + 1], colour.green) << entry;
    EXPECT_EQ(widened[3 * entry + 2], colour.blue) << entry;
  }
}

}  // namespace
