// The PNG files of the effects, through one libpng writer. The exact picture of one frame is an
// 8-bit indexed PNG whose 256 palette entries are the DAC's colours, so every pixel keeps its index:
// bumpshot and the desktop host's screenshot key write it with this one encoder, so the same frame
// gives the same bytes from either. A scaled picture is 8-bit RGB.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/screen_map.h"
#include "picture/palette_dac.h"

// What the file says of its pixels' shape: nothing (viewers show them square), or 5:6 in a pHYs
// chunk, each pixel 1.2 times as tall as wide, so that viewers that honour it show 320x200 as 4:3.
enum class PixelAspect { kUnstated, kFiveBySix };

// Writes 320x200 indexed pixels to `stream`; false when the stream or libpng fails.
bool write_indexed_png(std::FILE* stream, const FrameBuffer& frame, const Palette8& palette,
                       PixelAspect aspect = PixelAspect::kUnstated);

// 8-bit RGB PNG of a picture given as `width` x `height` pixels of red, green, blue and one unused
// byte, tagged sRGB; false when the stream or libpng fails.
bool write_rgb_png(std::FILE* stream, const std::uint8_t* rgba, int width, int height);
