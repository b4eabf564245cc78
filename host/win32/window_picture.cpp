/*
 * Keeps one bitmap in memory that the processor writes and GDI copies to the window;
 * prepare_picture must succeed before a draw shows anything, and each new size replaces the bitmap
 * and its panes together.
 */
#include "host/win32/window_picture.h"

#include <cstring>

void release_picture(WindowPicture& picture) {
  if (picture.dc != nullptr) {
    // GDI will not delete a bitmap still selected into a device context, so the earlier object
    // goes back in first.
    SelectObject(picture.dc, picture.previous);
    DeleteDC(picture.dc);
  }
  if (picture.bitmap != nullptr) DeleteObject(picture.bitmap);
  // Null handles make a second release harmless.
  picture = WindowPicture{};
}

bool prepare_picture(WindowPicture& picture, HDC window_dc, int width, int height,
                     const std::vector<PictureRect>& areas) {
  // Released before the size check, so an empty size leaves no pixels and draw_picture returns at
  // once.
  release_picture(picture);
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // top-down rows, as the scale writes them
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  picture.bitmap = CreateDIBSection(window_dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (picture.bitmap == nullptr) return false;
  picture.dc = CreateCompatibleDC(window_dc);
  picture.previous = SelectObject(picture.dc, picture.bitmap);
  picture.pixels = static_cast<std::uint8_t*>(bits);
  picture.width = width;
  picture.height = height;
  std::memset(picture.pixels, 0, static_cast<std::size_t>(width) * height * 4);  // the letterbox bars
  picture.panes = picture_panes(width, height, areas);
  return true;
}

void draw_picture(WindowPicture& picture, HDC window_dc, const FrameBuffer& screen,
                  const std::uint32_t (&colours)[256]) {
  if (picture.pixels == nullptr) return;
  GdiFlush();  // GDI is done with the bitmap before the processor writes it
  // At 32 bits a pixel the rows need no padding: 640 pixels take 2560 bytes.
  draw_panes(picture.panes, screen, colours, picture.pixels, picture.width * 4);
  repaint_picture(picture, window_dc);
}

void repaint_picture(const WindowPicture& picture, HDC window_dc) {
  if (picture.dc != nullptr) BitBlt(window_dc, 0, 0, picture.width, picture.height, picture.dc, 0, 0, SRCCOPY);
}
