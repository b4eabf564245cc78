// Text from outside the program (a command-line argument, a file name, an environment variable)
// made safe to print inside a one-line message. Window-free and platform-free, so every program
// that echoes what it was given can use it.
#pragma once

#include <string>
#include <string_view>

// Control characters (a newline, an ESC starting a terminal sequence), C1 controls and bytes
// that are not UTF-8 come back escaped as \n, \t, \r or \xNN, so the message stays one harmless
// line; a backslash is doubled so the escapes cannot be mistaken for the text. Well-formed UTF-8
// is kept as it is.
std::string escape_text(std::string_view text);
