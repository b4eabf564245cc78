#include "system/pictures_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

// The shell knows the folder (wherever the user moved it); nothing is read from the environment.
PicturesPlace pictures_place(const std::function<const char*(const char*)>&) { return {}; }

std::string pictures_folder(const PicturesPlace&, std::string& error) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &folder);
  std::string path;
  if (SUCCEEDED(result)) {
    // UTF-8: the C runtime's own conversion gives up at the first letter outside ASCII (a user
    // folder named with an accent).
    const int size = WideCharToMultiByte(CP_UTF8, 0, folder, -1, nullptr, 0, nullptr, nullptr);
    if (size > 1) {
      path.resize(size);
      WideCharToMultiByte(CP_UTF8, 0, folder, -1, path.data(), size, nullptr, nullptr);
      path.resize(size - 1);
    }
  }
  CoTaskMemFree(folder);
  if (path.empty()) {
    char line[96];
    std::snprintf(line, sizeof line, "the Pictures folder cannot be found (error 0x%08lx)",
                  static_cast<unsigned long>(FAILED(result) ? result : E_UNEXPECTED));
    error = line;
  }
  return path;
}
