/*
 * Joins program, frame, kind and copy into a file name, numbering only copies past the first.
 */
#include "picture/screenshot_name.h"

std::string screenshot_name(const std::string& program, std::uint64_t frame, ScreenshotKind kind, int copy) {
  std::string name = program + '-' + std::to_string(frame);
  if (kind == ScreenshotKind::kExactFrame) name += "-320x200";
  if (copy > 1) name += '-' + std::to_string(copy);
  return name + ".png";
}
