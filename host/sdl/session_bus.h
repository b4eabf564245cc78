// The D-Bus session bus address the desktop host settles before SDL starts. Without one, the
// first D-Bus call (SDL's screen-saver and input-method helpers) starts a bus with dbus-launch,
// and that bus outlives the program; window_open.cpp sets the address for its own process only.
#pragma once

#include <optional>
#include <string>

// The address to set, from DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR (null: unset): nothing
// where an address is set already; the per-user socket `$XDG_RUNTIME_DIR/bus` where it exists;
// else "disabled:", an address no client connects to and none launches a bus for.
std::optional<std::string> session_bus_address(const char* bus_address, const char* runtime_dir);

// Sets session_bus_address's answer in this process's environment, before SDL starts.
void settle_session_bus();
