#include "system/broken_pipe.h"

#include <signal.h>

namespace {
// Only the outermost one saves and restores, so they nest.
int depth = 0;
struct sigaction saved_pipe_action;
}  // namespace

BrokenPipeIsAnError::BrokenPipeIsAnError() : restore_(false) {
  if (depth++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  restore_ = sigaction(SIGPIPE, &ignore, &saved_pipe_action) == 0;
}

BrokenPipeIsAnError::~BrokenPipeIsAnError() {
  --depth;
  if (restore_) sigaction(SIGPIPE, &saved_pipe_action, nullptr);
}
