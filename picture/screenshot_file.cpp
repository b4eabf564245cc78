#include "picture/screenshot_file.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "picture/png_file.h"
#include "picture/sized_picture.h"
#include "system/atomic_file.h"
#include "text/escape_text.h"

namespace fs = std::filesystem;

namespace {

// A press copies 64 KB; past this many waiting, the writer is far behind and a press is refused.
constexpr std::size_t kMostWaiting = 16;

bool is_folder(const std::string& path) {
  std::error_code error;
  return !path.empty() && path[0] == '/' && fs::is_directory(path, error);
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
    if (value.rfind("$HOME", 0) == 0) value = home.empty() ? "" : home + value.substr(5);
    if (!value.empty() && value[0] == '/') found = value;  // the last line wins, as in a shell
  }
  return found;
}

struct Shot {
  ScreenshotOrder order;
  PicturesPlace place;
  FrameBuffer pixels;
  Palette8 palette;  // widened to 8 bits
};

std::mutex queue_lock;  // held only to hand a shot over or take one
std::condition_variable shot_waiting;
std::deque<std::unique_ptr<Shot>> waiting;
bool finishing = false;
std::thread writer;

std::mutex news_lock;
std::string latest_news;
bool news_pending = false;

// The line names folders the environment gave, so it is escaped to stay one harmless line.
void report(const ScreenshotOrder& order, const std::string& line, const std::string& news) {
  std::fprintf(stderr, "%s: %s\n", order.program.c_str(), escape_text(line).c_str());
  std::lock_guard<std::mutex> hold(news_lock);
  latest_news = news;
  news_pending = true;
}

void report_failure(const ScreenshotOrder& order, const std::string& why) {
  report(order, why, "cannot save " + screenshot_name(order.program, order.frame, order.kind));
}

// A press that never reached a file: the reason is ours, not the file system's.
void report_unsaved(const ScreenshotOrder& order, const std::string& reason) {
  report_failure(order, "cannot save the screenshot of frame " + std::to_string(order.frame) + ": " + reason);
}

// The output of one shot, discarded on any way out but its commit (an exception included).
struct ShotOutput {
  OutputFile file;
  ~ShotOutput() {
    if (file.stream != nullptr) discard_output(file);
  }
};

// Written under no name, then given the first name not taken, so nothing older is lost and no
// death of the process leaves a part. A picture too large for memory fails before any file is made.
void write_shot(const Shot& shot) {
  const ScreenshotOrder& order = shot.order;
  std::string error;
  const std::string folder = pictures_folder(shot.place, error);
  if (folder.empty()) return report_unsaved(order, error);
  const bool exact = order.kind == ScreenshotKind::kExactFrame;
  ScaledPicture scaled;
  if (!exact) {
    prepare_scaled_picture(scaled, order.size.width, order.size.height, shot.palette);
    scale_frame(scaled, shot.pixels);
  }
  const auto path = [&](int copy) {
    return (fs::path(folder) / screenshot_name(order.program, order.frame, order.kind, copy)).string();
  };
  ShotOutput output;
  if (!open_output(path(1), output.file, error)) return report_failure(order, error);
  errno = 0;
  const bool written = exact ? write_indexed_png(output.file.stream, shot.pixels, shot.palette, PixelAspect::kFiveBySix)
                             : write_rgb_png(output.file.stream, scaled.rgba.data(), scaled.width, scaled.height);
  if (!written) return report_failure(order, "cannot write '" + path(1) + "': " + std::strerror(errno != 0 ? errno : EIO));
  for (int copy = 1; copy <= kMostScreenshotCopies; ++copy) {
    output.file.target = path(copy);
    bool taken = false;
    if (commit_output_new(output.file, taken, error)) {
      return report(order, "saved " + output.file.target, "saved " + fs::path(output.file.target).filename().string());
    }
    if (!taken) return report_failure(order, error);
  }
  report_failure(order, "cannot write '" + path(1) + "': it and " + std::to_string(kMostScreenshotCopies - 1) +
                            " numbered copies are there already");
}

void write_waiting_shots() {
  for (;;) {
    std::unique_ptr<Shot> shot;
    {
      std::unique_lock<std::mutex> hold(queue_lock);
      shot_waiting.wait(hold, [] { return !waiting.empty() || finishing; });
      if (waiting.empty()) return;
      shot = std::move(waiting.front());
      waiting.pop_front();
    }
    try {
      write_shot(*shot);
    } catch (const std::bad_alloc&) {  // a picture as large as the window may not fit in memory
      report_unsaved(shot->order, "out of memory");
    }
  }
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

void save_screenshot(const ScreenshotOrder& order, const PicturesPlace& place, const FrameBuffer& screen,
                     const PaletteDac& dac) {
  bool queue_full = false;
  try {
    auto shot = std::make_unique<Shot>(Shot{order, place, {}, widen_palette(dac.components)});
    std::memcpy(shot->pixels, screen, sizeof screen);
    std::lock_guard<std::mutex> hold(queue_lock);
    queue_full = waiting.size() >= kMostWaiting;
    if (!queue_full && !writer.joinable()) {
      finishing = false;
      writer = std::thread(write_waiting_shots);
    }
    if (!queue_full) waiting.push_back(std::move(shot));
  } catch (const std::bad_alloc&) {
    return report_unsaved(order, "out of memory");
  } catch (const std::system_error& failure) {  // the thread could not start: tried again at the next press
    return report_unsaved(order, "no thread to write it on (" + failure.code().message() + ")");
  }
  // Told with the queue let go: standard error may be slow, and the writer must not wait for it.
  if (queue_full) return report_unsaved(order, std::to_string(kMostWaiting) + " screenshots are still being written");
  shot_waiting.notify_one();
}

bool take_screenshot_news(std::string& news) {
  std::unique_lock<std::mutex> hold(news_lock, std::try_to_lock);
  if (!hold.owns_lock() || !news_pending) return false;
  news.swap(latest_news);
  news_pending = false;
  return true;
}

void finish_screenshots() {
  {
    std::lock_guard<std::mutex> hold(queue_lock);
    if (!writer.joinable()) return;
    finishing = true;
  }
  shot_waiting.notify_one();
  writer.join();
}
