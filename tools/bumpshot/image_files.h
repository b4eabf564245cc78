// The three picture formats bumpshot writes, encoded from the memory host's frame buffer: PGM
// with the raw light values, indexed PNG and looping animated GIF whose palettes are the DAC's
// colours, so every pixel keeps its exact index. Each writes to a stream bumpshot has opened and
// returns false when the stream or the encoder fails.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "core/screen_map.h"
#include "picture/png_file.h"
#include "host/memory/memory_host.h"


// The DAC's 6-bit components, each widened to 8 bits as the window shows them.
ImagePalette expand_palette(const memory_host::Palette& dac);

// Binary P5, 320x200, maxval 255: the frame's bytes as grey levels.
bool write_pgm(std::FILE* stream, const FrameBuffer& frame);

// 8-bit indexed PNG with all 256 palette entries.
bool write_png(std::FILE* stream, const FrameBuffer& frame, const ImagePalette& palette);


// One image per frame, 2/100 s each, looping for ever, the palette as the global colour table.
// Calls next_frame `frame_count` times for `width` x `height` indexed pixels and encodes each
// frame as it comes, so a long animation needs no more memory than a short one. After the first,
// an image covers only the rectangle that changed, its unchanged pixels transparent where that
// encodes smaller; every frame still decodes to exactly the pixels given.
constexpr int kGifFrameDelay = 2;  // hundredths of a second, the shortest browsers honour
bool write_gif(std::FILE* stream, const ImagePalette& palette, int width, int height, std::uint64_t frame_count,
               const std::function<const std::uint8_t*()>& next_frame);
