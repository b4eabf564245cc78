#include "host/win32/console_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/display_port.h"

namespace {

HANDLE output_handle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN)
    return handle;
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
  handle = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace

// Bytes as they are: the C runtime's text mode would double the texts' own "\r".
void write_console(DWORD which, const char* text) {
  HANDLE handle = output_handle(which);
  if (handle == nullptr) return;
  const DWORD length = static_cast<DWORD>(std::strlen(text));
  DWORD written = 0;
  WriteFile(handle, text, length, &written, nullptr);
}

void fail_to_open(const char* program, const char* reason, ...) {
  char said[400];
  va_list arguments;
  va_start(arguments, reason);
  std::vsnprintf(said, sizeof said, reason, arguments);
  va_end(arguments);
  char line[512];
  std::snprintf(line, sizeof line, "%s: cannot open a window: %s\n", program, said);
  write_console(STD_ERROR_HANDLE, line);
  exit_process(1);
}
