// What a screenshot key names its files, the same on every host that saves them: the desktop
// host's screenshot file and the Windows host's screenshot key ask it for each name they try.
#pragma once

#include <cstdint>
#include <string>

enum class ScreenshotKind { kPicture, kExactFrame };

// PROGRAM-FRAME-2.png up to this: further copies of one frame's picture are refused.
constexpr int kMostScreenshotCopies = 1000;

// PROGRAM-FRAME.png, PROGRAM-FRAME-320x200.png for the exact frame; `copy` 2 and on name the
// later files of a name already taken: PROGRAM-FRAME-2.png.
std::string screenshot_name(const std::string& program, std::uint64_t frame, ScreenshotKind kind, int copy = 1);
