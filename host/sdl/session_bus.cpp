/*
 * Chooses a session bus address from two environment values and exports it only when there is one
 * to set.
 */
#include "host/sdl/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>

std::optional<std::string> session_bus_address(const char* bus_address, const char* runtime_dir) {
  // Only null counts as unset: a variable that is present but empty is left alone too.
  if (bus_address != nullptr) return std::nullopt;
  if (runtime_dir != nullptr && *runtime_dir != '\0') {
    const std::string socket = std::string(runtime_dir) + "/bus";
    struct stat status;
    // stat follows symbolic links, so a link to a socket qualifies.
    if (stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) return "unix:path=" + socket;
  }
  return "disabled:";
}

void settle_session_bus() {
  const std::optional<std::string> address = session_bus_address(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                                 std::getenv("XDG_RUNTIME_DIR"));
  if (address) setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 0);
}
