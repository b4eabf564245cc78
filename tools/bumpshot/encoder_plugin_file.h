// The encoder plugin's file looked at before the loader maps it: the loader trusts a shared
// object's headers, so a file cut short is mapped past its end (a SIGBUS inside dlopen) and one
// built for another machine is refused with a reason that names no such thing. Called by the
// plugin loader, once, before dlopen.
#pragma once

#include <string>

// Empty when `path` is a whole shared object for the machine bumpshot runs on, with the
// sanitizer runtimes bumpshot itself has; else a one-line reason, starting with the path.
std::string encoder_plugin_file_problem(const std::string& path);
