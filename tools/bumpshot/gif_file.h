// Looping animated GIF from indexed frames, the palette as its global colour table, so every
// pixel keeps its exact index. Writes to a stream bumpshot has opened and returns false when the
// stream or the encoder fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "picture/png_file.h"

// One image per frame, 2/100 s each, looping for ever, the palette as the global colour table.
// Calls next_frame `frame_count` times for `width` x `height` indexed pixels and encodes each
// frame as it comes, so a long animation needs no more memory than a short one. After the first,
// an image covers only the rectangle that changed, its unchanged pixels transparent where that
// encodes smaller; every frame still decodes to exactly the pixels given.
constexpr int kGifFrameDelay = 2;  // hundredths of a second, the shortest browsers honour
bool write_gif(std::FILE* stream, const ImagePalette& palette, int width, int height, std::uint64_t frame_count,
               const std::function<const std::uint8_t*()>& next_frame);
