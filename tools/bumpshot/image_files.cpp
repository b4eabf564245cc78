/*
 * Encodes the 320x200 indexed frame buffer as PGM, PNG or GIF onto a stream the caller has opened
 * and still owns afterwards. The palette goes through expand_palette first, and PNG and GIF then
 * read it as 256 triples of 8-bit red, green and blue. The PNG writer handles encoder errors by a
 * jump back into write_png, while the GIF writer carries a success flag from step to step and
 * pulls its frames one at a time from a callback.
 */
#include "tools/bumpshot/image_files.h"

#include <gif_lib.h>
#include <png.h>

#include <cstring>

#include "host/palette_dac.h"

ImagePalette expand_palette(const memory_host::Palette& dac) {
  ImagePalette colours{};
  for (std::size_t i = 0; i < dac.size(); ++i) {
    colours[i] = dac_to_8bit(dac[i]);
  }
  return colours;
}

// `frame` is a reference to an array, so `sizeof frame` is the whole picture's byte count and not
// a pointer's size.
bool write_pgm(std::FILE* stream, const FrameBuffer& frame) {
  return std::fprintf(stream, "P5\n%d %d\n255\n", kScreenWidth, kScreenHeight) > 0 &&
         std::fwrite(frame, 1, sizeof frame, stream) == sizeof frame;
}

namespace {

// libpng would print its own message; bumpshot reports the failure itself, in one line.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped and encoding goes on; only errors end it.
void png_warned(png_structp, png_const_charp) {}

}  // namespace

bool write_png(std::FILE* stream, const FrameBuffer& frame, const ImagePalette& palette) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Nothing with a destructor lives in this frame: libpng leaves by longjmp.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    // Reached when `info` could not be made, or by the jump from png_failed during any later
    // libpng call; both structs are freed here either way.
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, stream);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  // At 8 bits an indexed pixel is one byte, so rows go out unconverted: row 2 starts at byte 640.
  for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, frame + y * kScreenWidth);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

namespace {

// A short write returns fewer bytes than giflib asked for, which it takes as a failure.
int write_to_stream(GifFileType* gif, const GifByteType* bytes, int length) {
  return static_cast<int>(std::fwrite(bytes, 1, length, static_cast<std::FILE*>(gif->UserData)));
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

bool put_frame(GifFileType* gif, const FrameBuffer& frame) {
  // Each image covers the whole screen with no transparent index, so it replaces the one before
  // although nothing is disposed.
  const GraphicsControlBlock control{DISPOSE_DO_NOT, false, kGifFrameDelay, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  // The control extension applies to the image that follows it, so it must go first.
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, kScreenWidth, kScreenHeight, false, nullptr) != GIF_OK) {
    return false;
  }
  GifPixelType row[kScreenWidth];  // the encoder masks the line it is given in place
  for (int y = 0; y < kScreenHeight; ++y) {
    std::memcpy(row, frame + y * kScreenWidth, sizeof row);
    if (EGifPutLine(gif, row, kScreenWidth) != GIF_OK) return false;
  }
  return true;
}

}  // namespace

bool write_gif(std::FILE* stream, const ImagePalette& palette, std::uint64_t frame_count,
               const std::function<const FrameBuffer&()>& next_frame) {
  int error = 0;
  GifFileType* gif = EGifOpen(stream, write_to_stream, &error);
  if (gif == nullptr) return false;
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  ColorMapObject* colour_map = GifMakeMapObject(256, colours);
  // Extensions need GIF89a, and the version is written with the screen descriptor, so this comes
  // before it.
  EGifSetGifVersion(gif, true);
  bool written = colour_map != nullptr &&
                 EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, 8, 0, colour_map) == GIF_OK &&
                 put_loop_extension(gif);
  // The first failure stops the loop, and next_frame is not called again.
  for (std::uint64_t i = 0; written && i < frame_count; ++i) written = put_frame(gif, next_frame());
  // giflib keeps its own copy of the map, so this one is freed here.
  GifFreeMapObject(colour_map);
  // Closing writes the trailer and frees the encoder; the stream stays open for the caller.
  return EGifCloseFile(gif, &error) == GIF_OK && written;
}
