#include "picture/screenshot_file.h"

#include "picture/png_file.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// A made-up home: Pictures, Shots and an XDG config folder, each created only where a case asks.
struct Home {
  fs::path dir;
  Home() {
    std::string name = (fs::path(testing::TempDir()) / "home.XXXXXX").string();
    dir = mkdtemp(name.data());
  }
  ~Home() { fs::remove_all(dir); }
};

TEST(ScreenshotFile, PicturesFolderFollowsTheUsersSettingsThenPicturesThenHere) {
  struct Case {
    const char* what;
    const char* pictures_dir;     // XDG_PICTURES_DIR, relative to the home; nullptr: unset
    const char* user_dirs_line;   // in ~/.config/user-dirs.dirs; nullptr: no such file
    bool has_pictures;            // ~/Pictures exists
    bool has_shots;               // ~/Shots exists
    const char* expected;         // relative to the home; "." for the current folder
  };
  const Case cases[] = {
      {"variable naming a folder", "Shots", nullptr, true, true, "Shots"},
      {"variable naming nothing", "Missing", nullptr, true, false, "Pictures"},
      {"empty variable", "", nullptr, false, false, "."},
      {"user-dirs with $HOME", nullptr, "XDG_PICTURES_DIR=\"$HOME/Shots\"", true, true, "Shots"},
      {"user-dirs naming nothing", nullptr, "XDG_PICTURES_DIR=\"$HOME/Missing\"", true, false, "Pictures"},
      {"user-dirs relative path", nullptr, "XDG_PICTURES_DIR=\"Shots\"", true, true, "Pictures"},
      {"user-dirs commented out", nullptr, "# XDG_PICTURES_DIR=\"$HOME/Shots\"", true, true, "Pictures"},
      {"only ~/Pictures", nullptr, nullptr, true, false, "Pictures"},
      {"nothing at all", nullptr, nullptr, false, false, "."},
  };
  for (const Case& c : cases) {
    Home home;
    if (c.has_pictures) fs::create_directory(home.dir / "Pictures");
    if (c.has_shots) fs::create_directory(home.dir / "Shots");
    if (c.user_dirs_line != nullptr) {
      fs::create_directory(home.dir / ".config");
      std::ofstream(home.dir / ".config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                             << c.user_dirs_line << "\n";
    }
    std::map<std::string, std::string> variables{{"HOME", home.dir.string()}};
    if (c.pictures_dir != nullptr)
      variables["XDG_PICTURES_DIR"] = *c.pictures_dir ? (home.dir / c.pictures_dir).string() : "";
    const std::string folder = pictures_folder([&](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    });
    const std::string expected = std::string(c.expected) == "." ? "." : (home.dir / c.expected).string();
    EXPECT_EQ(folder, expected) << c.what;
  }
}

TEST(ScreenshotFile, NameIsProgramDashFrame) {
  EXPECT_EQ(screenshot_name("bumpsoft", 0), "bumpsoft-0.png");
  EXPECT_EQ(screenshot_name("bumpxy", 18446744073709551615u), "bumpxy-18446744073709551615.png");
}

TEST(ScreenshotFile, SavesTheFrameAndPaletteAsTheyWereWhenThePressCame) {
  Home home;
  FrameBuffer screen;
  for (int i = 0; i < kScreenPixels; ++i) screen[i] = static_cast<std::uint8_t>(i % 251);
  PaletteDac dac;
  for (int i = 0; i < 256 * 3; ++i) dac.components[i] = static_cast<std::uint8_t>(i % 64);
  // What the frame and palette give through the one PNG encoder, before the save.
  const ImagePalette palette = widen_palette(dac.components);
  const fs::path reference = home.dir / ".reference";
  std::FILE* file = std::fopen(reference.c_str(), "wb");
  ASSERT_TRUE(write_indexed_png(file, screen, palette));
  std::fclose(file);
  std::ifstream reference_in(reference, std::ios::binary);
  const std::string expected{std::istreambuf_iterator<char>(reference_in), std::istreambuf_iterator<char>()};
  fs::remove(reference);
  save_screenshot(home.dir.string(), "bumptest", 42, screen, dac);
  std::memset(screen, 0, sizeof screen);  // the next frame is drawn while the file is written
  finish_screenshots();
  const fs::path saved = home.dir / "bumptest-42.png";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(std::distance(fs::directory_iterator(home.dir), fs::directory_iterator()), 1) << "no temporary left";
  std::ifstream in(saved, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(bytes == expected) << "the frame and palette at the press, through the same encoder";
  // The same frame again replaces the file whole, and says so.
  testing::internal::CaptureStderr();
  save_screenshot(home.dir.string(), "bumptest", 42, screen, dac);
  finish_screenshots();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bumptest: saved " + saved.string() + "\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(home.dir), fs::directory_iterator()), 1) << "no temporary left";
  EXPECT_NE(fs::file_size(saved), expected.size()) << "the later, blank frame";
  // A folder that cannot be written: no file, no temporary, the reason on standard error.
  const fs::path missing = home.dir / "missing";
  testing::internal::CaptureStderr();
  save_screenshot(missing.string(), "bumptest", 43, screen, dac);
  finish_screenshots();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bumptest: cannot write '" + (missing / "bumptest-43.png").string() + "': No such file or directory\n");
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
