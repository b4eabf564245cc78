// The two blends of the crisp scale: two pixels mixed channel by channel, and two rows mixed byte by
// byte with one weight (0 to 256, the second's share). Shared by crisp_scale and the Windows host's
// scale after GDI's prescale, so both give the same bytes.
#pragma once

#include <cstdint>

// Whatever the order of the four 8-bit channels.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t even = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8 & 0x00FF00FFu;
  const std::uint32_t odd = ((a >> 8 & 0x00FF00FFu) * keep + (b >> 8 & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return even | odd;
}

// Written over bytes so the compiler can vectorise it.
inline void mix_rows(std::uint8_t* out, const std::uint8_t* first, const std::uint8_t* second, int bytes,
                     int weight) {
  const int keep = 256 - weight;
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>((first[i] * keep + second[i] * weight) >> 8);
}
