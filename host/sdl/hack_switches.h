// The command line of the desktop programs: the switches every screensaver hack takes and the
// two that answer without showing anything. Read when run_effect hands the port the command line
// (command_line.cpp) and consulted when the window opens (window_open.cpp); kept apart from both
// so tests can check every form.
#pragma once

#include <string>

#include "picture/frame_clock.h"

struct HackSwitches {
  bool help = false;                    // --help, -help or -h: print the usage and end
  bool version = false;                 // --version or -version: print the version and end
  bool root = false;                    // -root: draw on the root window when no screensaver names a window
  const char* window_id = nullptr;      // the text after -window-id, as given
  bool window_id_missing = false;       // -window-id was the last argument
  int speed = kFullSpeed;               // --speed S: the frames at S times the rate, in thousandths
  const char* refused_speed = nullptr;  // the text after a --speed that is no speed ("" when none came)
};

// Reads `count` arguments (the program's name not among them). Every other argument is left
// alone, as screensavers pass switches (-install, -visual ...) a program may not know. Of --help
// and --version, the first one given wins; of two -window-id or --speed, the last.
HackSwitches read_hack_switches(int count, const char* const* arguments);

// What --help prints for `program`: the switches, the keys and the exit codes.
std::string usage_text(const char* program);
