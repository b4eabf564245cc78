// Looping animated GIF from indexed frames, the palette as its global colour table, so every
// pixel keeps its exact index. Writes to a stream bumpshot has opened and returns false when the
// stream or the encoder fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "picture/png_file.h"
#include "tools/bumpshot/animation_timing.h"

// One image per output frame of `timing` (whose clock is hundredths of a second), each shown
// for its duration there, looping for ever, the palette as the global colour table. Calls
// next_frame once per image for `width` x `height` indexed pixels and encodes each frame as it
// comes, so a long animation needs no more memory than a short one. After the first, an image
// covers only the rectangle that changed, its unchanged pixels transparent where that encodes
// smaller; every frame still decodes to exactly the pixels given.
constexpr std::uint64_t kGifTicksPerSecond = 100;
constexpr std::uint64_t kShortestGifDelay = 2;  // hundredths: browsers show shorter ones for 1/10 s
bool write_gif(std::FILE* stream, const Palette8& palette, int width, int height, const AnimationTiming& timing,
               const std::function<const std::uint8_t*()>& next_frame);
