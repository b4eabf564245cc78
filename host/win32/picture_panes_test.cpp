#include "host/win32/picture_panes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/crisp_scale.h"
#include "picture/layout.h"

namespace {

// The palette below keeps its top byte 0, so no palette colour equals this marker.
constexpr std::uint32_t kUntouched = 0xAAAAAAAAu;

struct PaneCase {
  const char* what;
  int width, height;                  // the bitmap's
  std::vector<PictureRect> areas;     // where pictures go
  std::vector<PictureRect> expected;  // the pictures' places
};

TEST(PicturePanes, EachAreaGetsTheDesktopHostsCrispPictureLetterboxedAndNothingElseIsWritten) {
  static FrameBuffer screen;
  std::uint32_t colours[256];
  std::uint32_t state = 12345;  // a fixed noise screen and palette, with every neighbour pair different
  for (std::uint8_t& pixel : screen)
    pixel = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  for (std::uint32_t& colour : colours) colour = (state = state * 1103515245u + 12345u) & 0x00FFFFFFu;
  const PaneCase cases[] = {
      {"opening window", 1280, 960, {{0, 0, 1280, 960}}, {{0, 0, 1280, 960}}},
      {"full screen", 1600, 1200, {{0, 0, 1600, 1200}}, {{0, 0, 1600, 1200}}},
      {"wide screen: bars beside", 1920, 1080, {{0, 0, 1920, 1080}}, {{240, 0, 1440, 1080}}},
      {"resized", 1400, 900, {{0, 0, 1400, 900}}, {{100, 0, 1200, 900}}},
      {"settings' preview", 152, 112, {{0, 0, 152, 112}}, {{1, 0, 149, 112}}},
      {"odd size: bars above and below", 321, 241, {{0, 0, 321, 241}}, {{0, 0, 321, 240}}},
      {"two monitors side by side",
       2560,
       1024,
       {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}},
       {{0, 32, 1280, 960}, {1280, 32, 1280, 960}}},
      {"monitors of two sizes",
       3200,
       1080,
       {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
       {{240, 0, 1440, 1080}, {1920, 32, 1280, 960}}},
      {"an area cut by the bitmap's edge", 700, 600, {{-100, 0, 800, 600}}, {{0, 37, 700, 525}}},
      {"an area wholly outside", 640, 480, {{0, 0, 640, 480}, {640, 0, 640, 480}}, {{0, 0, 640, 480}}},
  };
  for (const PaneCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PicturePane> panes = picture_panes(c.width, c.height, c.areas);
    ASSERT_EQ(panes.size(), c.expected.size());
    std::vector<std::uint32_t> bitmap(static_cast<std::size_t>(c.width) * c.height, kUntouched);
    draw_panes(panes, screen, colours, reinterpret_cast<std::uint8_t*>(bitmap.data()), c.width * 4);
    std::vector<std::uint32_t> expected(bitmap.size(), kUntouched);
    for (std::size_t i = 0; i < panes.size(); ++i) {
      const PictureRect place = panes[i].picture, want = c.expected[i];
      const bool placed = place.x == want.x && place.y == want.y && place.width == want.width &&
                          place.height == want.height;
      EXPECT_TRUE(placed) << "pane " << i << " at " << place.x << "," << place.y << " " << place.width << "x"
                          << place.height;
      CrispScale crisp;
      prepare_crisp_scale(crisp, place.width, place.height);
      std::vector<std::uint32_t> picture(static_cast<std::size_t>(place.width) * place.height);
      crisp_scale(crisp, screen, colours, reinterpret_cast<std::uint8_t*>(picture.data()), place.width * 4);
      for (int y = 0; y < place.height; ++y)
        for (int x = 0; x < place.width; ++x)
          expected[static_cast<std::size_t>(place.y + y) * c.width + place.x + x] =
              picture[static_cast<std::size_t>(y) * place.width + x];
    }
    EXPECT_TRUE(bitmap == expected);
  }
}

}  // namespace
