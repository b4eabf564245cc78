#include "tools/bumpshot/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

namespace {

int write_to_stream(GifFileType* gif, const GifByteType* bytes, int length) {
  return static_cast<int>(std::fwrite(bytes, 1, length, static_cast<std::FILE*>(gif->UserData)));
}

int append_to_bytes(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::vector<std::uint8_t>*>(gif->UserData)
      ->insert(static_cast<std::vector<std::uint8_t>*>(gif->UserData)->end(), bytes, bytes + length);
  return length;
}

// The application extension that makes viewers loop: NETSCAPE2.0, sub-block 1, count 0 = for ever.
bool put_loop_extension(GifFileType* gif) {
  static const GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoopForever[] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kName, kName) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

struct GifRect {
  int left, top, width, height;
};

// One frame's control extension and image, LZW-compressed, as the bytes that go into the file.
// giflib compresses only inside a whole file, so this writes a throwaway one to memory and keeps
// what lies between its header and its trailer.
// `pixels` is the rectangle's top-left pixel, `pitch` the pixels from one of its rows to the next.
bool encode_image(ColorMapObject* colour_map, int screen_width, int screen_height, const std::uint8_t* pixels,
                  int pitch, GifRect rect, int transparent, int delay, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, append_to_bytes, &error);
  if (gif == nullptr) return false;
  EGifSetGifVersion(gif, true);
  bool written = EGifPutScreenDesc(gif, screen_width, screen_height, 8, 0, colour_map) == GIF_OK;
  const std::size_t header = bytes.size();
  const GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, transparent};
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  written = written &&
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
            EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(rect.width);  // the encoder masks the line it is given in place
  for (int y = 0; written && y < rect.height; ++y) {
    std::memcpy(row.data(), pixels + static_cast<std::size_t>(y) * pitch, row.size());
    written = EGifPutLine(gif, row.data(), rect.width) == GIF_OK;
  }
  written = EGifCloseFile(gif, &error) == GIF_OK && written && bytes.size() > header;
  if (!written) return false;
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
  bytes.pop_back();  // the trailer
  return true;
}

// The smallest rectangle holding every pixel that differs from the previous frame; an unchanged
// frame still needs one pixel, since a GIF image cannot be empty.
GifRect changed_rect(const std::uint8_t* frame, const std::uint8_t* previous, int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = frame + static_cast<std::size_t>(y) * width;
    const std::uint8_t* before = previous + static_cast<std::size_t>(y) * width;
    int x = 0;
    while (x < width && row[x] == before[x]) ++x;
    if (x == width) continue;
    int last = width - 1;
    while (row[last] == before[last]) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    if (top == height) top = y;
    bottom = y;
  }
  if (right < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

// The rectangle with every unchanged pixel set to `transparent`, so the previous frame shows
// through; returns false when every index is taken by a changed pixel and none can be spared.
bool mask_unchanged(const std::uint8_t* frame, const std::uint8_t* previous, int width, GifRect rect,
                    int table_size, std::vector<std::uint8_t>& masked, int& transparent) {
  bool used[256] = {};
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    for (int x = rect.left; x < rect.left + rect.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      if (frame[at] != previous[at]) used[frame[at]] = true;
    }
  }
  transparent = 0;
  while (transparent < table_size && used[transparent]) ++transparent;
  if (transparent == table_size) return false;
  masked.resize(static_cast<std::size_t>(rect.width) * rect.height);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(rect.top + y) * width + rect.left + x;
      masked[static_cast<std::size_t>(y) * rect.width + x] = frame[at] == previous[at]
                                                                 ? static_cast<std::uint8_t>(transparent)
                                                                 : frame[at];
    }
  }
  return true;
}

// The palette's distinct colours in the order they first appear, padded with black to the power
// of two a colour table needs, and each index's place among them: entries of the same colour
// become one, and a table half as long makes every code of the compressed pixels a bit shorter.
struct ColourTable {
  std::vector<GifColorType> colours;
  std::uint8_t place[256];
};

ColourTable distinct_colours(const Palette8& palette) {
  ColourTable table;
  for (int i = 0; i < 256; ++i) {
    const GifColorType colour{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    std::size_t at = 0;
    while (at < table.colours.size() && std::memcmp(&table.colours[at], &colour, sizeof colour) != 0) ++at;
    if (at == table.colours.size()) table.colours.push_back(colour);
    table.place[i] = static_cast<std::uint8_t>(at);
  }
  std::size_t size = 2;
  while (size < table.colours.size()) size *= 2;
  table.colours.resize(size, GifColorType{0, 0, 0});
  return table;
}

}  // namespace

bool write_gif(std::FILE* stream, const Palette8& palette, int width, int height, const AnimationTiming& timing,
               const std::function<const std::uint8_t*()>& next_frame) {
  int error = 0;
  GifFileType* gif = EGifOpen(stream, write_to_stream, &error);
  if (gif == nullptr) return false;
  ColourTable table = distinct_colours(palette);
  const int table_size = static_cast<int>(table.colours.size());
  ColorMapObject* colour_map = GifMakeMapObject(table_size, table.colours.data());
  EGifSetGifVersion(gif, true);
  bool written = colour_map != nullptr && EGifPutScreenDesc(gif, width, height, 8, 0, colour_map) == GIF_OK &&
                 put_loop_extension(gif);
  const std::size_t pixel_count = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> previous(pixel_count), masked, opaque_bytes, masked_bytes, placed(pixel_count);
  for (std::uint64_t i = 0; written && i < timing.output_frames; ++i) {
    const int delay = static_cast<int>(std::clamp(timing.duration(i), kShortestGifDelay, std::uint64_t{0xFFFF}));
    const std::uint8_t* given = next_frame();
    for (std::size_t p = 0; p < pixel_count; ++p) placed[p] = table.place[given[p]];
    const std::uint8_t* frame = placed.data();
    // Nothing is disposed, so each image after the first only paints over the one before.
    const GifRect rect = i == 0 ? GifRect{0, 0, width, height}
                                : changed_rect(frame, previous.data(), width, height);
    const std::uint8_t* corner = frame + static_cast<std::size_t>(rect.top) * width + rect.left;
    int transparent = NO_TRANSPARENT_COLOR;
    const bool maskable = i > 0 &&
                          mask_unchanged(frame, previous.data(), width, rect, table_size, masked, transparent);
    // Both encodings at once, the masked one on a thread of its own: the two cost one's time.
    std::future<bool> masked_written;
    if (maskable) {
      // Where no thread can be had (a memory limit), the masked encoding runs here, after the other.
      masked_written = std::async(std::launch::async | std::launch::deferred, [&] {
        return encode_image(colour_map, width, height, masked.data(), rect.width, rect, transparent, delay,
                            masked_bytes);
      });
    }
    written = encode_image(colour_map, width, height, corner, width, rect, NO_TRANSPARENT_COLOR, delay,
                           opaque_bytes);
    const std::vector<std::uint8_t>* chosen = &opaque_bytes;
    // Transparent runs compress better, or a smaller set of changes costs more codes: keep the smaller.
    if (maskable && masked_written.get() && written && masked_bytes.size() < opaque_bytes.size())
      chosen = &masked_bytes;
    written = written && std::fwrite(chosen->data(), 1, chosen->size(), stream) == chosen->size();
    std::memcpy(previous.data(), frame, pixel_count);
  }
  GifFreeMapObject(colour_map);
  // Closing writes the trailer and frees the encoder; the stream stays open for the caller.
  return EGifCloseFile(gif, &error) == GIF_OK && written;
}
