#include "host/win32/launch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LaunchCase {
  const char* file;
  std::vector<const char*> arguments;
  LaunchMode mode;
  // The expected window number, 0 where none is given or the text is refused.
  std::uintptr_t window;
};

TEST(Launch, TheSwitchesWindowsWritesAndTheFileName) {
  // "/P:65538" is lowered to 'p' and its number read from after the colon. "/save" is no switch
  // although it starts with 's', because its third character is neither a colon nor the end.
  const LaunchCase cases[] = {
      {"bumpxy.exe", {}, LaunchMode::kProgram, 0},
      {"C:\\Games\\bumpxy.exe", {"whatever"}, LaunchMode::kProgram, 0},
      {"bumpxy.scr", {}, LaunchMode::kSettings, 0},
      {"C:\\WINDOWS\\SYSTEM32\\BUMPXY.SCR", {}, LaunchMode::kSettings, 0},
      {"bumpxy.scr", {"/s"}, LaunchMode::kFullScreen, 0},
      {"bumpxy.scr", {"/S"}, LaunchMode::kFullScreen, 0},
      {"bumpxy.scr", {"-s"}, LaunchMode::kFullScreen, 0},
      {"bumpxy.exe", {"/s"}, LaunchMode::kFullScreen, 0},
      {"bumpxy.scr", {"/p", "1234"}, LaunchMode::kPreview, 1234},
      {"bumpxy.scr", {"/P:65538"}, LaunchMode::kPreview, 65538},
      {"bumpxy.scr", {"/c"}, LaunchMode::kSettings, 0},
      {"bumpxy.scr", {"/c:4321"}, LaunchMode::kSettings, 4321},
      {"bumpxy.scr", {"/C", "99"}, LaunchMode::kSettings, 99},
      // A preview with no window to draw in has nothing to draw: the settings stand in.
      {"bumpxy.scr", {"/p"}, LaunchMode::kSettings, 0},
      {"bumpxy.scr", {"/p", "12x"}, LaunchMode::kSettings, 0},
      {"bumpxy.scr", {"/p:0"}, LaunchMode::kSettings, 0},
      {"bumpxy.scr", {"/p", "99999999999999999999999"}, LaunchMode::kSettings, 0},  // no handle is that large
      {"bumpxy.scr", {"/c:-5"}, LaunchMode::kSettings, 0},
      // Unknown switches run as if there were none.
      {"bumpxy.scr", {"/a"}, LaunchMode::kSettings, 0},
      {"bumpxy.scr", {"/save"}, LaunchMode::kSettings, 0},
      {"bumpxy.exe", {"/"}, LaunchMode::kProgram, 0},
      {"bumpxy.scr", {""}, LaunchMode::kSettings, 0},
  };
  for (const LaunchCase& c : cases) {
    // The label holds only the first argument, so the rows with "/p" and a separate number share
    // one label.
    SCOPED_TRACE(std::string(c.file) + " " + (c.arguments.empty() ? "" : c.arguments[0]));
    // With no arguments data() may be null; parse_launch returns on a count of 0 before reading
    // it.
    const Launch launch = parse_launch(is_screensaver_file(c.file), static_cast<int>(c.arguments.size()),
                                       c.arguments.data());
    EXPECT_EQ(launch.mode, c.mode);
    EXPECT_EQ(launch.window, c.window);
  }
}

TEST(Launch, ScreensaverFilesEndInScrInAnyCase) {
  EXPECT_TRUE(is_screensaver_file("a.scr"));
  EXPECT_TRUE(is_screensaver_file("A.ScR"));
  EXPECT_FALSE(is_screensaver_file("scr"));
  EXPECT_FALSE(is_screensaver_file("a.scr.exe"));
  // Long enough at four characters, but it has no dot.
  EXPECT_FALSE(is_screensaver_file("ascr"));
  EXPECT_FALSE(is_screensaver_file(""));
}

TEST(Launch, OnlyAMoveBeyondTheSlackCountsOnEitherAxis) {
  struct MoveCase {
    int x, y;
    bool moved;
  };
  const MoveCase cases[] = {{100, 100, false},
                            {100 + kMouseSlack, 100 - kMouseSlack, false},
                            {100 + kMouseSlack + 1, 100, true},
                            {100, 100 - kMouseSlack - 1, true},
                            {0, 0, true}};
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(moved_beyond_slack(100, 100, c.x, c.y), c.moved);
  }
}

}  // namespace
