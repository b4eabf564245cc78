#include "host/sdl/session_bus.h"

#include <sys/stat.h>

std::optional<std::string> session_bus_address(const char* bus_address, const char* runtime_dir) {
  if (bus_address != nullptr) return std::nullopt;
  if (runtime_dir != nullptr && *runtime_dir != '\0') {
    const std::string socket = std::string(runtime_dir) + "/bus";
    struct stat status;
    if (stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) return "unix:path=" + socket;
  }
  return "disabled:";
}
