#include "tools/bumpshot/library_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

// The original standard error while it is replaced, for the handler that ends the process.
volatile std::sig_atomic_t saved_standard_error = -1;

}  // namespace

LibraryOutputKept::LibraryOutputKept(bool keep) {
  if (!keep) return;
  std::fflush(stderr);
  const int kept = memfd_create("bumpshot-library-output", MFD_CLOEXEC);
  if (kept < 0) return;  // the libraries' text then reaches the terminal, as it would anyway
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int own = saved_ >= 0 ? dup(saved_) : -1;
  own_ = own >= 0 ? fdopen(own, "w") : nullptr;
  if (own_ == nullptr || dup2(kept, STDERR_FILENO) < 0) {
    if (own_ != nullptr) std::fclose(own_);
    else if (own >= 0) close(own);
    own_ = nullptr;
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
  } else {
    std::setvbuf(own_, nullptr, _IONBF, 0);  // a progress line shows as it is drawn
    saved_standard_error = saved_;
  }
  close(kept);
}

LibraryOutputKept::~LibraryOutputKept() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  std::fclose(own_);
  saved_standard_error = -1;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

bool LibraryOutputKept::said(std::string_view words) const {
  if (saved_ < 0) return false;
  std::fflush(stderr);
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(STDERR_FILENO, buffer, sizeof buffer, at);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text.find(words) != std::string::npos;
}

void restore_standard_error_now() {
  const int saved = saved_standard_error;
  if (saved >= 0) dup2(saved, STDERR_FILENO);
}
