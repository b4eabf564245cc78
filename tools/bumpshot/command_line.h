// bumpshot's command line: PROGRAM FRAME|FIRST-LAST OUTPUT, the option --size and the options
// that stand alone (--help, --version), read against a table of options. Every refusal comes
// with a one-line reason that names the argument, escaped.
#pragma once

#include <string>

#include "tools/bumpshot/capture_request.h"

// What the command line asks for: a capture, or one of the options that stand alone.
enum class Action { kCapture, kHelp, kVersion };

// The text --help prints.
extern const char kUsage[];

// Fills `action`, and for a capture `request`; false and `error` when the arguments are wrong.
bool parse_request(int argc, const char* const* argv, Action& action, CaptureRequest& request, std::string& error);
