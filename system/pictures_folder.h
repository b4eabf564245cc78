// The user's pictures folder, where the screenshot keys save. One implementation per platform:
// posix/ (XDG_PICTURES_DIR, the folder user-dirs.dirs names, ~/Pictures, the home) and windows/
// (the Pictures known folder). Looking never blocks: nothing but folders and one regular file is
// opened, so a FIFO or a device in the user's settings cannot stop the writer.
#pragma once

#include <functional>
#include <string>

// What names the folder, read from the environment once at start, so that a press reads no
// variable while another thread might change them. Windows asks the shell instead and keeps none.
struct PicturesPlace {
  std::string pictures_variable;  // XDG_PICTURES_DIR
  std::string config_home;        // XDG_CONFIG_HOME, else HOME/.config
  std::string home;               // HOME; empty when unset or not absolute
};

// `variable` looks up an environment variable (null when unset).
PicturesPlace pictures_place(const std::function<const char*(const char*)>& variable);

// The folder to save in, in UTF-8, made when missing. On POSIX: XDG_PICTURES_DIR when it names a
// folder, else the one the config folder's user-dirs.dirs names (only when that is a regular
// file, or a link to one), else ~/Pictures, else the home itself; only absolute paths count, so it
// is never the current folder. Empty when there is none, `error` saying why in one line.
std::string pictures_folder(const PicturesPlace& place, std::string& error);
