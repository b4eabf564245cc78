// The file of a screenshot key: the frame on screen saved as the exact indexed PNG that
// `bumpshot PROGRAM FRAME x.png` writes, named PROGRAM-FRAME.png, in the user's pictures folder,
// whole or not at all (host/system/atomic_file.h), and named on standard error. The desktop host
// calls it when F12 (or Print Screen) comes; the file is written on a thread of its own, so the
// frame loop never waits for the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/screen_map.h"
#include "picture/palette_dac.h"

// The folder to save in: XDG_PICTURES_DIR when it names a folder, else the one user-dirs.dirs
// (in XDG_CONFIG_HOME, else ~/.config) names, else ~/Pictures when it exists, else ".".
// `variable` looks up an environment variable (null when unset).
std::string pictures_folder(const std::function<const char*(const char*)>& variable);

// The file name of frame `frame` of `program`: program-frame.png.
std::string screenshot_name(const char* program, std::uint64_t frame);

// Copies the frame and palette and writes them to folder/screenshot_name on a new thread,
// which prints "PROGRAM: saved PATH" (or "PROGRAM: cannot write 'PATH': why") on standard error.
void save_screenshot(const std::string& folder, const char* program, std::uint64_t frame, const FrameBuffer& screen,
                     const PaletteDac& dac);

// Waits for every screenshot still being written; before the process ends.
void finish_screenshots();
