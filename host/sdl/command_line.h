// The desktop program's command line, read before main: glibc hands each function of the
// executable's initialisation array the arguments, so the host reads them without the effect's
// main passing them on. --help and --version are answered there and end the process, before a
// map is built or a display is opened. window_open.cpp asks for the switches when it opens.
#pragma once

#include "host/sdl/hack_switches.h"

// The switches the program was started with (none before main has begun).
const HackSwitches& command_line_switches();
