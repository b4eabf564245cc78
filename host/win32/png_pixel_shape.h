// The pixels' shape in a PNG the Windows screenshot key writes: the Imaging Component states a
// resolution only in dots per metre, so the exact frame's pHYs chunk (6 by 5 pixels a unit, the unit
// unknown, as the browser's pictures say it) is put in after encoding. Kept free of Windows
// headers so the tests can check it; screenshot_key.cpp calls it on the encoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// `png` with one pHYs chunk of `across` by `down` pixels a unit (unit unknown) right after IHDR,
// and any pHYs it had left out; empty when `png` is not a PNG whose chunks are whole.
std::vector<std::uint8_t> with_pixel_shape(const std::uint8_t* png, std::size_t size, std::uint32_t across,
                                           std::uint32_t down);
