// The video libraries' own text kept off the terminal. x264 prints some failures (an allocation
// that failed) straight to standard error, whatever FFmpeg's log level says; bumpshot's rule is
// one line of its own. While a video is encoded, standard error points at a file in memory and
// bumpshot's own lines (the progress line) go to where standard error was; afterwards what the
// libraries wrote can be searched, so a failure they explain is reported as what it was.
#pragma once

#include <cstdio>
#include <string_view>

class LibraryOutputKept {
 public:
  // `keep` false: nothing changes, for the formats whose encoders print nothing.
  explicit LibraryOutputKept(bool keep);
  ~LibraryOutputKept();  // standard error back where it was
  LibraryOutputKept(const LibraryOutputKept&) = delete;
  LibraryOutputKept& operator=(const LibraryOutputKept&) = delete;

  // Standard error as it was, for bumpshot's own lines while the libraries' are kept.
  std::FILE* own_stream() const { return own_ != nullptr ? own_ : stderr; }
  // Whether the libraries wrote `words` to standard error meanwhile.
  bool said(std::string_view words) const;

 private:
  int saved_ = -1;  // the original standard error, while it is replaced
  std::FILE* own_ = nullptr;
};

// Standard error back where it was, at once and safe in any handler: the last words of a
// process that cannot go on must reach the terminal.
void restore_standard_error_now();
