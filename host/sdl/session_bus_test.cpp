/*
 * Runs the address choice against real folders in /tmp, because the function looks at the file
 * system to tell a socket from a plain file. The environment values are passed as arguments, so
 * the test never changes its own environment.
 */
#include "host/sdl/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A runtime folder holding a listening `bus` socket, one holding a plain file named `bus`, and
// one holding nothing.
struct RuntimeFolders {
  std::filesystem::path with_socket, with_file, empty;
  int listener = -1;

  // The order matters: the folders must exist before the file and the socket can be created inside
  // them.
  RuntimeFolders() {
    // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/bumpfx-bus-XXXXXX";
    const std::filesystem::path root = mkdtemp(pattern);
    with_socket = root / "socket";
    with_file = root / "file";
    empty = root / "empty";
    for (const auto& folder : {with_socket, with_file, empty}) std::filesystem::create_directory(folder);
    std::FILE* file = std::fopen((with_file / "bus").c_str(), "w");
    if (file != nullptr) std::fclose(file);
    listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the zeroed array holds keeps the path terminated.
    std::strncpy(address.sun_path, (with_socket / "bus").c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket's entry in the folder, which is what stat finds.
    bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  ~RuntimeFolders() {
    if (listener >= 0) close(listener);
    // The parent of with_socket is the root, so this removes all three folders at once.
    std::filesystem::remove_all(with_socket.parent_path());
  }
};

TEST(SessionBus, AnAddressIsSetOnlyWhereNoneIsAndNeverOneThatLaunchesABus) {
  // Must outlive the loop, as its destructor deletes the folders.
  const RuntimeFolders folders;
  const std::string socket_address = "unix:path=" + (folders.with_socket / "bus").string();
  const struct {
    const char* bus_address;  // nullptr: unset
    std::string runtime_dir;  // "(unset)": unset
    std::optional<std::string> expected;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", folders.with_socket.string(), std::nullopt},
      {"", "(unset)", std::nullopt},
      {nullptr, folders.with_socket.string(), socket_address},
      {nullptr, folders.with_file.string(), "disabled:"},
      {nullptr, folders.empty.string(), "disabled:"},
      {nullptr, "/nonexistent/runtime", "disabled:"},
      {nullptr, "", "disabled:"},
      {nullptr, "(unset)", "disabled:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("DBUS_SESSION_BUS_ADDRESS=") + (c.bus_address ? c.bus_address : "(unset)") +
                 " XDG_RUNTIME_DIR=" + c.runtime_dir);
    // A std::string cannot hold null, so the marker text is turned into a null pointer here.
    const char* runtime = c.runtime_dir == "(unset)" ? nullptr : c.runtime_dir.c_str();
    EXPECT_EQ(session_bus_address(c.bus_address, runtime), c.expected);
  }
}

}  // namespace
