#include "picture/screenshot_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "picture/png_file.h"
#include "picture/sized_picture.h"
#include "system/atomic_file.h"
#include "system/pictures_folder.h"
#include "text/escape_text.h"

namespace fs = std::filesystem;

namespace {

// The output of one shot, discarded on any way out but its commit (an exception included).
struct ShotOutput {
  OutputFile file;
  ~ShotOutput() {
    if (file.stream != nullptr) discard_output(file);
  }
};

void fail(ScreenshotOutcome& outcome, const std::string& line) {
  outcome.saved = false;
  outcome.line = line;
}

// Written under no name, then given the first name not taken, so nothing older is lost and no
// death of the process leaves a part. A picture too large for memory fails before any file is made.
void write_shot(const Screenshot& shot, ScreenshotOutcome& outcome) {
  const ScreenshotOrder& order = shot.order;
  std::string error;
  const std::string folder = pictures_folder(shot.place, error);
  if (folder.empty()) return fail(outcome, unsaved_line(order, error));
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
  if (!open_output(path(1), output.file, error)) return fail(outcome, error);
  errno = 0;
  const bool written = exact ? write_indexed_png(output.file.stream, shot.pixels, shot.palette,
                                                 PixelAspect::kFiveBySix)
                             : write_rgb_png(output.file.stream, scaled.rgba.data(), scaled.width, scaled.height);
  if (!written) return fail(outcome, "cannot write '" + path(1) + "': " + std::strerror(errno != 0 ? errno : EIO));
  for (int copy = 1; copy <= kMostScreenshotCopies; ++copy) {
    output.file.target = path(copy);
    bool taken = false;
    if (commit_output_new(output.file, taken, error)) {
      outcome.saved = true;
      outcome.line = "saved " + output.file.target;
      outcome.name = fs::path(output.file.target).filename().string();
      return;
    }
    if (!taken) return fail(outcome, error);
  }
  fail(outcome, "cannot write '" + path(1) + "': it and " + std::to_string(kMostScreenshotCopies - 1) +
                    " numbered copies are there already");
}

// The line names folders the environment gave, so it is escaped to stay one harmless line.
void tell(const std::string& program, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), escape_text(line).c_str());
}

}  // namespace

const ScreenshotWriter kPngScreenshotFile{write_shot, tell, abandon_output_now};
