#include "host/win32/running_mark.h"

#include <windows.h>

#include <cstdio>

#include "host/win32/launch.h"

void mark_running(const char* program) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const bool screensaver = length > 0 && length < MAX_PATH && is_screensaver_file(path);
  char name[128];
  std::snprintf(name, sizeof name, "Global\\bumpfx.%s.%s", program, screensaver ? "scr" : "exe");
  CreateMutexA(nullptr, FALSE, name);  // never closed: held until the process ends
}
