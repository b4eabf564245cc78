/*
 * Checks which folder is chosen for pictures, and that it exists afterwards. Each table row builds
 * a small home on disk and a map of variables, passes the map's lookup through pictures_place to
 * pictures_folder, and compares the path returned. A second test covers homes that cannot be used,
 * where the result is empty and the error text gives the reason.
 */
#include "system/pictures_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/made_up_home.h"

namespace fs = std::filesystem;

namespace {

using Home = MadeUpHome;  // Pictures, Shots and an XDG config folder, each made only where a case asks

// The cases set sources against each other: where Shots and Pictures both exist, the answer shows
// which source won, and a setting that is passed over must end at Pictures.
TEST(PicturesFolder, FollowsTheUsersSettingsThenPicturesMadeIfMissingThenHome) {
  struct Case {
    const char* what;
    const char* pictures_dir;    // XDG_PICTURES_DIR: relative to the home when it starts with no '/'
                                 // and "rel:" keeps it relative; nullptr: unset
    const char* user_dirs_line;  // in the config folder's user-dirs.dirs; nullptr: no such file
    bool config_elsewhere;       // XDG_CONFIG_HOME names <home>/cfg instead of ~/.config
    const char* pictures_file;   // "file": ~/Pictures is a plain file, so it cannot be made
    bool has_pictures, has_shots;
    // Shots only ever comes from a setting, so expecting it proves that the setting was read.
    const char* expected;  // relative to the home; "" for the home itself
    // user-dirs.dirs: nullptr a regular file; "link" a link to one elsewhere; "fifo" a FIFO and
    // "device" a link to /dev/urandom, which would block or never end if they were read
    const char* user_dirs_kind = nullptr;
  };
  const Case cases[] = {
      {"variable naming a folder", "Shots", nullptr, false, nullptr, true, true, "Shots"},
      {"variable naming nothing", "Missing", nullptr, false, nullptr, true, false, "Pictures"},
      {"variable relative: never the current folder", "rel:Shots", nullptr, false, nullptr, true, true,
       "Pictures"},
      {"empty variable, no Pictures: made", "", nullptr, false, nullptr, false, false, "Pictures"},
      {"user-dirs with $HOME", nullptr, "XDG_PICTURES_DIR=\"$HOME/Shots\"", false, nullptr, true, true, "Shots"},
      {"user-dirs in XDG_CONFIG_HOME", nullptr, "XDG_PICTURES_DIR=\"$HOME/Shots\"", true, nullptr, false, true,
       "Shots"},
      {"user-dirs naming nothing", nullptr, "XDG_PICTURES_DIR=\"$HOME/Missing\"", false, nullptr, true, false,
       "Pictures"},
      {"user-dirs relative path", nullptr, "XDG_PICTURES_DIR=\"Shots\"", false, nullptr, true, true, "Pictures"},
      {"user-dirs commented out", nullptr, "# XDG_PICTURES_DIR=\"$HOME/Shots\"", false, nullptr, true, true,
       "Pictures"},
      {"variable before user-dirs", "Shots", "XDG_PICTURES_DIR=\"$HOME/Pictures\"", false, nullptr, true, true,
       "Shots"},
      {"only ~/Pictures", nullptr, nullptr, false, nullptr, true, false, "Pictures"},
      {"nothing at all: ~/Pictures made", nullptr, nullptr, false, nullptr, false, false, "Pictures"},
      {"~/Pictures cannot be made: the home", nullptr, nullptr, false, "file", false, false, ""},
      {"user-dirs a link to a file", nullptr, "XDG_PICTURES_DIR=\"$HOME/Shots\"", false, nullptr, true, true,
       "Shots", "link"},
      {"user-dirs a FIFO: ignored", nullptr, "", false, nullptr, true, true, "Pictures", "fifo"},
      {"user-dirs a link to a device: ignored", nullptr, "", false, nullptr, true, true, "Pictures", "device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new home for each case, removed at the end of the pass, so a Pictures folder made by one
    // case cannot help the next.
    Home home;
    if (c.has_pictures) fs::create_directory(home.dir / "Pictures");
    // A plain file already holding the name keeps a folder from being made there, which leaves
    // only the home to fall back on.
    if (c.pictures_file != nullptr) std::ofstream(home.dir / "Pictures") << "not a folder\n";
    if (c.has_shots) fs::create_directory(home.dir / "Shots");
    const fs::path config = home.dir / (c.config_elsewhere ? "cfg" : ".config");
    // Null leaves out the config folder as well. The FIFO and device cases give an empty line,
    // which is not null, so that they get in here although the text is never written.
    if (c.user_dirs_line != nullptr) {
      fs::create_directory(config);
      const std::string kind = c.user_dirs_kind != nullptr ? c.user_dirs_kind : "";
      const fs::path file = config / "user-dirs.dirs", elsewhere = home.dir / "dirs";
      if (kind == "fifo") {
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
      } else if (kind == "device") {
        fs::create_symlink("/dev/urandom", file);
      } else {
        // Another key comes first, so the reader has to get past it to the pictures line. $HOME is
        // written literally: expanding it is left to the code under test.
        std::ofstream(kind == "link" ? elsewhere : file) << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                         << c.user_dirs_line << "\n";
        if (kind == "link") fs::create_symlink(elsewhere, file);
      }
    }
    // The lookup copies this map, so all variables must be in it before the call below. HOME is
    // the made-up home, not that of the user running the tests.
    std::map<std::string, std::string> variables{{"HOME", home.dir.string()}};
    if (c.config_elsewhere) variables["XDG_CONFIG_HOME"] = config.string();
    if (c.pictures_dir != nullptr) {
      const std::string given = c.pictures_dir;
      // An empty value stays set but empty, "rel:Shots" becomes the bare "Shots", and "Shots"
      // becomes the absolute path of Shots in the home.
      variables["XDG_PICTURES_DIR"] = given.empty()                 ? ""
                                      : given.rfind("rel:", 0) == 0 ? given.substr(4)
                                                                    : (home.dir / given).string();
    }
    std::string error;
    const std::string folder = pictures_folder(pictures_place(Home::lookup(variables)), error);
    // Joining an empty name would add a trailing slash, and the string would no longer equal the
    // home's path.
    const std::string expected = *c.expected ? (home.dir / c.expected).string() : home.dir.string();
    EXPECT_EQ(folder, expected);
    // For the cases that start without Pictures, this shows that the folder was really made and
    // not just named.
    EXPECT_TRUE(fs::is_directory(folder));
  }
}

TEST(PicturesFolder, WithoutAnAbsoluteHomeThereIsNoFolderAndTheReasonSaysSo) {
  // The cast gives the list one element type, since a bare nullptr would not deduce together with
  // the strings. Null leaves HOME out of the map, which differs from setting it empty.
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    SCOPED_TRACE(home == nullptr ? "unset" : home);
    std::map<std::string, std::string> variables;
    if (home != nullptr) variables["HOME"] = home;
    std::string error;
    EXPECT_EQ(pictures_folder(pictures_place(Home::lookup(variables)), error), "");
    EXPECT_EQ(error, "no pictures folder and no home (HOME is unset or not an absolute path)");
  }
}

}  // namespace
