// The palette DAC every host stands in for: 256 entries of red, green and blue in 6-bit units, and
// a write index that moves to the next component after every write, to the next entry after its
// blue. Each host keeps one and feeds palette_begin/palette_write into it (dac_begin, and
// dac_write_colour where the host shows colours); pictures and files widen it with widen_palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// 256 entries of red, green, blue, entry i at 3i, 3i+1, 3i+2: in the DAC's 6-bit units (0 to 63),
// and the same widened to 8-bit units (0 to 255), as pictures and files show them. Two types, so
// one cannot be handed where the other is meant.
struct Palette6 : std::array<std::uint8_t, 256 * 3> {};
struct Palette8 : std::array<std::uint8_t, 256 * 3> {};

struct PaletteDac {
  Palette6 components{};
  int position = 0;  // component index of the next write
};

struct Colour8 {
  std::uint8_t red, green, blue;
};

// All entries black, writing from entry 0: the state after a mode switch.
inline void reset_dac(PaletteDac& dac) { dac = PaletteDac{}; }

inline void dac_begin(PaletteDac& dac, std::uint8_t index) { dac.position = index * 3; }

// Stores one component (the DAC keeps six bits) and returns the entry whose blue this write was,
// whose colour is then complete, or -1.
inline int dac_write(PaletteDac& dac, std::uint8_t value) {
  const int written = dac.position;
  dac.components[written] = value & 0x3F;
  dac.position = (written + 1) % static_cast<int>(dac.components.size());
  return written % 3 == 2 ? written / 3 : -1;
}

// Six DAC bits to eight, spreading the top bits into the bottom so 0 stays 0 and 63 becomes 255.
constexpr std::uint8_t dac_to_8bit(std::uint8_t component) {
  return static_cast<std::uint8_t>((component << 2) | (component >> 4));
}

inline Colour8 entry_colour(const PaletteDac& dac, int entry) {
  return {dac_to_8bit(dac.components[entry * 3]), dac_to_8bit(dac.components[entry * 3 + 1]),
          dac_to_8bit(dac.components[entry * 3 + 2])};
}

// palette_write for a host that shows colours: stores the component and, once an entry's blue has
// arrived, hands `show` the entry and its colour in 8-bit units.
template <typename ShowColour>
void dac_write_colour(PaletteDac& dac, std::uint8_t value, ShowColour show) {
  const int entry = dac_write(dac, value);
  if (entry >= 0) show(entry, entry_colour(dac, entry));
}

// All 256 entries in 8-bit units, as a picture or a file shows them.
inline Palette8 widen_palette(const Palette6& dac_components) {
  Palette8 widened{};
  for (std::size_t i = 0; i < widened.size(); ++i) widened[i] = dac_to_8bit(dac_components[i]);
  return widened;
}
