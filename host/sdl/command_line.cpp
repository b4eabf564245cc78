#include "host/sdl/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/display_port.h"
#include "text/escape_text.h"

namespace {

HackSwitches switches;

// The text on standard output and the end of the process: 0, or 1 with one line when it cannot
// be written (standard output closed, or a full disk).
[[noreturn]] void answer(const char* program, const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0;
  if (written) std::exit(0);
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(errno));
  std::exit(1);
}

}  // namespace

void read_command_line(int count, char** arguments) {
  if (count < 1 || arguments == nullptr || arguments[0] == nullptr) return;
  switches = read_hack_switches(count - 1, arguments + 1);
  const char* slash = std::strrchr(arguments[0], '/');
  // The name it was started by (exec -a can make it anything) is printed, so it is escaped.
  const std::string program = escape_text(slash != nullptr ? slash + 1 : arguments[0]);
  if (switches.help) answer(program.c_str(), usage_text(program.c_str()));
  if (switches.version) answer(program.c_str(), program + " " + BUMPFX_VERSION + "\n");
  if (switches.refused_speed != nullptr) {
    std::fprintf(stderr, "%s: --speed takes a number above 0 and at most 1 (0.5 is half the rate), not \"%s\"\n",
                 program.c_str(), escape_text(switches.refused_speed).c_str());
    std::exit(1);
  }
}

const HackSwitches& command_line_switches() { return switches; }
