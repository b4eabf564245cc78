/*
 * Prints one-line messages to standard error and whole texts to standard output, with a
 * BrokenPipeIsAnError held around each write. A failed write in print_text is passed on to fail,
 * so it ends in exit code 2.
 */
#include "tools/bumpshot/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/broken_pipe.h"
#include "text/escape_text.h"

std::string quoted(std::string_view text) { return "'" + escape_text(text) + "'"; }

int fail(const std::string& message) {
  const BrokenPipeIsAnError pipes;
  std::fprintf(stderr, "bumpshot: %s\n", message.c_str());
  return 2;
}

void note(const std::string& message) {
  const BrokenPipeIsAnError pipes;
  std::fprintf(stderr, "bumpshot: %s\n", message.c_str());
}

int fail_out_of_memory() {
  const BrokenPipeIsAnError pipes;
  std::fputs("bumpshot: out of memory\n", stderr);
  return 2;
}

int print_text(const std::string& text, const char* what) {
  const BrokenPipeIsAnError pipes;
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (written) return 0;
  // errno was zeroed before the write, so a failure that sets none is reported as EIO. The value
  // is kept before later calls can change it.
  const int error_number = errno != 0 ? errno : EIO;
  std::clearerr(stdout);
  return fail(std::string("cannot write the ") + what + ": " + std::strerror(error_number));
}
