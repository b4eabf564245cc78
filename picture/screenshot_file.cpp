#include "picture/screenshot_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/system/atomic_file.h"
#include "picture/png_file.h"

namespace fs = std::filesystem;

namespace {

bool is_folder(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

// XDG_PICTURES_DIR="$HOME/Pictures" as user-dirs.dirs writes it: a quoted path, absolute or
// starting with $HOME.
std::string folder_in_user_dirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  std::string line, found;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') found = value;  // the last line wins, as in a shell
  }
  return found;
}

std::mutex writers_lock;
std::vector<std::thread> writers;

struct Shot {
  FrameBuffer pixels;
  ImagePalette palette;
};

// The atomic file keeps the one temporary it may name where a handler can find it, so writers
// take turns; the frame loop still never waits for them.
std::mutex file_lock;

void write_screenshot(const std::string& path, const std::string& program, const Shot& shot) {
  // The folder never shows half a picture, whatever ends the process.
  std::lock_guard<std::mutex> hold(file_lock);
  OutputFile output;
  std::string error;
  if (open_output(path, output, error)) {
    errno = 0;
    if (write_indexed_png(output.stream, shot.pixels, shot.palette)) {
      if (commit_output(output, error)) {
        std::fprintf(stderr, "%s: saved %s\n", program.c_str(), path.c_str());
        return;
      }
    } else {
      error = "cannot write '" + path + "': " + std::strerror(errno != 0 ? errno : EIO);
      discard_output(output);
    }
  }
  std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
}

}  // namespace

std::string pictures_folder(const std::function<const char*(const char*)>& variable) {
  const auto text = [&variable](const char* name) {
    const char* value = variable(name);
    return std::string(value != nullptr ? value : "");
  };
  const std::string given = text("XDG_PICTURES_DIR");
  if (is_folder(given)) return given;
  const std::string home = text("HOME");
  std::string config = text("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    const std::string named = folder_in_user_dirs(config + "/user-dirs.dirs", home);
    if (is_folder(named)) return named;
  }
  if (!home.empty() && is_folder(home + "/Pictures")) return home + "/Pictures";
  return ".";
}

std::string screenshot_name(const char* program, std::uint64_t frame) {
  return std::string(program) + "-" + std::to_string(frame) + ".png";
}

void save_screenshot(const std::string& folder, const char* program, std::uint64_t frame, const FrameBuffer& screen,
                     const PaletteDac& dac) {
  auto shot = std::make_unique<Shot>();
  std::memcpy(shot->pixels, screen, sizeof screen);
  shot->palette = widen_palette(dac.components);
  const std::string path = (fs::path(folder) / screenshot_name(program, frame)).string();
  std::lock_guard<std::mutex> hold(writers_lock);
  writers.emplace_back([path, name = std::string(program), shot = std::move(shot)] {
    write_screenshot(path, name, *shot);
  });
}

void finish_screenshots() {
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> hold(writers_lock);
    running.swap(writers);
  }
  for (std::thread& writer : running) writer.join();
}
