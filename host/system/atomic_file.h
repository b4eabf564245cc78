// A file that appears whole or not at all: bumpshot writes into a temporary beside the target,
// flushes it to disk and renames it over the target only once everything has been written.
// Every failure, and an interrupting SIGINT, SIGTERM or SIGHUP, removes the temporary. One
// implementation per platform (posix/ now).
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
  std::string target;
  std::string temporary;
  std::FILE* stream = nullptr;
};

// Creates the temporary in the target's folder, with the permissions a new file gets from the
// umask. On failure returns false and sets `error` to a one-line reason naming the target.
bool open_output(const std::string& target, OutputFile& output, std::string& error);

// Flushes, fsyncs and closes the temporary, then renames it to the target. On failure the
// temporary is removed, the target is left as it was, and `error` says why.
bool commit_output(OutputFile& output, std::string& error);

// Closes and removes the temporary; the target is left as it was.
void discard_output(OutputFile& output);
