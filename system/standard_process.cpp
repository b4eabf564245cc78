// The display port's process services as the C library gives them: the environment, standard
// output, and code offsets from the executable's start. Linked by the hosts whose process has
// these as they are (memory, SDL, web); a host with other needs defines the three itself.
#include <cstdio>
#include <cstdlib>

#include "core/display_port.h"
#include "system/code_offset.h"

const char* environment_variable(const char* name) { return std::getenv(name); }

void write_standard_output(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool code_offset(const void* code_address, std::uint32_t& offset) {
  return executable_code_offset(code_address, offset);
}
