// Writing to a pipe whose reader has gone: an error the writer reports, or the default death by
// SIGPIPE. bumpshot's messages take the first, so a closed pipe never replaces its exit code.
#pragma once

// While one of these lives, SIGPIPE is ignored (a write gets EPIPE); the disposition before it
// comes back at the end.
class BrokenPipeIsAnError {
 public:
  BrokenPipeIsAnError();
  ~BrokenPipeIsAnError();
  BrokenPipeIsAnError(const BrokenPipeIsAnError&) = delete;
  BrokenPipeIsAnError& operator=(const BrokenPipeIsAnError&) = delete;

 private:
  bool restore_;
};
