#include "system/pictures_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool is_folder(const std::string& path) {
  std::error_code error;
  return !path.empty() && path[0] == '/' && fs::is_directory(path, error);
}

// The whole file, or nothing when it is not a regular file: a FIFO would block the open and a
// device (a link to /dev/urandom) the reading, for ever. The file is looked at before it is
// opened, so no device is ever opened, and again after, in case it changed in between.
std::string regular_file_text(const std::string& file) {
  struct stat about;
  if (stat(file.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) return "";
  const int descriptor = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return "";
  std::string text;
  if (fstat(descriptor, &about) == 0 && S_ISREG(about.st_mode)) {
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  }
  close(descriptor);
  return text;
}

// XDG_PICTURES_DIR="$HOME/Pictures" as user-dirs.dirs writes it: a quoted path, absolute or
// starting with $HOME.
std::string folder_in_user_dirs(const std::string& file, const std::string& home) {
  std::istringstream in(regular_file_text(file));
  std::string line, found;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = home.empty() ? "" : home + value.substr(5);
    if (!value.empty() && value[0] == '/') found = value;  // the last line wins, as in a shell
  }
  return found;
}

}  // namespace

PicturesPlace pictures_place(const std::function<const char*(const char*)>& variable) {
  const auto text = [&variable](const char* name) {
    const char* value = variable(name);
    return std::string(value != nullptr ? value : "");
  };
  PicturesPlace place;
  place.pictures_variable = text("XDG_PICTURES_DIR");
  place.home = text("HOME");
  if (place.home.rfind('/', 0) != 0) place.home.clear();  // a relative home would be the current folder's
  place.config_home = text("XDG_CONFIG_HOME");
  if (place.config_home.rfind('/', 0) != 0) place.config_home = place.home.empty() ? "" : place.home + "/.config";
  return place;
}

std::string pictures_folder(const PicturesPlace& place, std::string& error) {
  if (is_folder(place.pictures_variable)) return place.pictures_variable;
  if (!place.config_home.empty()) {
    const std::string named = folder_in_user_dirs(place.config_home + "/user-dirs.dirs", place.home);
    if (is_folder(named)) return named;
  }
  if (place.home.empty()) {
    error = "no pictures folder and no home (HOME is unset or not an absolute path)";
    return "";
  }
  const std::string pictures = place.home + "/Pictures";
  std::error_code ignored;
  fs::create_directory(pictures, ignored);  // the home's pictures folder is where people look first
  if (is_folder(pictures)) return pictures;
  return place.home;
}
