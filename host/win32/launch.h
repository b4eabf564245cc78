// How a Windows program was started: as the effect itself, or, renamed .scr (or given the
// screensaver switches), as a screensaver in one of its three roles. win32_host.cpp decides once,
// from the file name and the arguments; kept free of Windows headers so the tests can check it.
#pragma once

#include <cstdint>

enum class LaunchMode {
  kProgram,     // the effect in its own window
  kFullScreen,  // "/s": the screensaver running, full screen
  kPreview,     // "/p HWND": drawing into the preview window Windows gives
  kSettings,    // "/c", or a .scr started without arguments: nothing to set, say so
};

struct Launch {
  LaunchMode mode;
  std::uintptr_t window;  // the preview's window, or the settings dialog's parent; 0 for none
};

// `arguments` without the program's own name. Windows writes the switches as "/s", "-S", "/p 1234",
// "/p:1234", "/c:1234"; a file named *.scr with no switch shows the settings, an .exe runs the
// effect. A preview without a usable window number falls back to the settings.
Launch parse_launch(bool screensaver_file, int count, const char* const* arguments);

// True when the file name ends in ".scr", in any case.
bool is_screensaver_file(const char* path);

// The pointer has moved far enough from where a running screensaver first saw it to count as a
// real move, not the jitter of a desk or a mouse settling.
constexpr int kMouseSlack = 8;
bool moved_beyond_slack(int first_x, int first_y, int x, int y);
