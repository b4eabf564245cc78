// The desktop program's command line, handed to the port by run_effect before anything else
// (read_command_line): --help and --version are answered there and end the process, before a
// map is built or a display is opened. window_open.cpp asks for the switches when it opens.
#pragma once

#include "host/sdl/hack_switches.h"

// The switches the program was started with (none before read_command_line).
const HackSwitches& command_line_switches();
