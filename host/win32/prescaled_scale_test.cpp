/*
 * Holds the two-step scale to crisp_scale byte for byte. For each window size it letterboxes a
 * picture and scales one noise screen straight to that size as the expected result. It then
 * enlarges the same screen by a whole factor and passes that through scale_prescaled. The
 * enlargement has to use the factor stored in the prepared scaler, because scale_prescaled steps
 * through the enlarged rows by it.
 */
#include "host/win32/prescaled_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/crisp_scale.h"
#include "picture/layout.h"

namespace {

// What GDI's nearest-neighbour StretchDIBits makes of the screen at a whole-number factor.
std::vector<std::uint32_t> enlarge(const FrameBuffer& screen, const std::uint32_t (&colours)[256], int factor) {
  const int width = kScreenWidth * factor;
  std::vector<std::uint32_t> enlarged(static_cast<std::size_t>(width) * kScreenHeight * factor);
  // The integer divisions repeat each screen pixel factor times both ways: at factor 4, columns 4
  // to 7 all read screen column 1.
  for (int y = 0; y < kScreenHeight * factor; ++y)
    for (int x = 0; x < width; ++x)
      enlarged[static_cast<std::size_t>(y) * width + x] = colours[screen[(y / factor) * kScreenWidth + x / factor]];
  return enlarged;
}

TEST(PrescaledScale, GivesTheDesktopHostsCrispPictureAtEverySize) {
  static FrameBuffer screen;
  std::uint32_t colours[256];
  std::uint32_t state = 12345;  // a fixed noise screen and palette, with every neighbour pair different
  // Unsigned arithmetic wraps by definition, so the fixed seed gives the same screen and palette
  // on each run.
  for (std::uint8_t& pixel : screen) pixel = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  for (std::uint32_t& colour : colours) colour = (state = state * 1103515245u + 12345u) & 0x00FFFFFFu;
  // Window client sizes: the opening size, full screens, a wide resize, the settings' preview, odd ones.
  const int sizes[][2] = {{1280, 960}, {1600, 1200}, {1920, 1080}, {1400, 900}, {152, 112},
                          {320, 240}, {321, 241}, {640, 400}, {999, 750}, {2560, 1440}};
  for (const auto& size : sizes) {
    const PictureRect picture = letterbox(size[0], size[1]);
    SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height));
    CrispScale crisp;
    prepare_crisp_scale(crisp, picture.width, picture.height);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(picture.width) * picture.height * 4);
    crisp_scale(crisp, screen, colours, expected.data(), picture.width * 4);
    PrescaledScaler scaler;
    prepare_prescaled_scaler(scaler, picture.width, picture.height);
    EXPECT_EQ(scaler.factor, prescale_factor(picture.width));
    const std::vector<std::uint32_t> enlarged = enlarge(screen, colours, scaler.factor);
    // Bytes the scaler fails to write stay 0xAA, and a skipped pixel then differs from a palette
    // colour, whose top byte is 0.
    std::vector<std::uint8_t> got(expected.size(), 0xAA);
    scale_prescaled(scaler, enlarged.data(), got.data(), picture.width * 4);
    EXPECT_TRUE(got == expected);
  }
}

}  // namespace
