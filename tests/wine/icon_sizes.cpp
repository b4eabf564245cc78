// Test-only Windows program: loads icon 1 of a program, as the shell and the window's title bar
// do, at each size given, and prints the size of the picture Windows made of it, one line each
// ("16 16x16"); exit code 1 when one cannot be loaded, so an entry the icon loader cannot read
// (a PNG in a form it does not take) shows. usage: icon_sizes PROGRAM.exe SIZE...
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int count, wchar_t** arguments) {
  if (count < 3) {
    std::printf("usage: icon_sizes PROGRAM.exe SIZE...\n");
    return 2;
  }
  HMODULE program = LoadLibraryExW(arguments[1], nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (program == nullptr) {
    std::printf("cannot open the program (error %lu)\n", GetLastError());
    return 1;
  }
  int failed = 0;
  for (int index = 2; index < count; ++index) {
    const int size = std::wcstol(arguments[index], nullptr, 10);
    HICON icon = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ICONINFO info{};
    BITMAP picture{};
    if (icon == nullptr || !GetIconInfo(icon, &info) ||
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof picture, &picture) == 0) {
      std::printf("%d none (error %lu)\n", size, GetLastError());
      ++failed;
      continue;
    }
    std::printf("%d %ldx%ld\n", size, picture.bmWidth, picture.bmHeight);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  return failed == 0 ? 0 : 1;
}
