// A file that appears whole or not at all. Where the file system allows it, the writer writes into
// an unnamed file in the target's folder (nothing to clean up after any death, SIGKILL included)
// and names it only once it is complete; elsewhere into a hidden temporary beside the target that
// every failure and every catchable fatal signal removes. One implementation per platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct OutputFile {
  std::string target;
  std::string temporary;  // empty while the file has no name
  std::FILE* stream = nullptr;
};

// Makes the file in the target's folder, with the permissions a new file gets from the umask.
// A file-size limit then shows as a failed write (EFBIG), not as a death. On failure returns
// false and sets `error` to a one-line reason naming the target.
bool open_output(const std::string& target, OutputFile& output, std::string& error);

// A path that opens the output again while it is being written, for writers that open files by
// name and go back over them (a video's index): the temporary's name, or the unnamed file's handle.
std::string reopenable_path(const OutputFile& output);

// Bytes the output's file system still has for this user; false when it cannot tell.
bool free_space(const OutputFile& output, std::uint64_t& bytes);

// Flushes, fsyncs and closes the file, then gives it the target's name. On failure nothing is
// left, the target is as it was, and `error` says why.
bool commit_output(OutputFile& output, std::string& error);

// Like commit_output, but never replaces a file: where the target's name is taken, returns false
// with `taken` set and the output still open, so that the caller can set another target in the
// same folder and call again. An unnamed file never has a name of its own on the way.
bool commit_output_new(OutputFile& output, bool& taken, std::string& error);

// Closes and removes the file; the target is left as it was.
void discard_output(OutputFile& output);

// For a process that must end at once (an unrecoverable failure): removes the named temporary,
// if there is one, without allocating. An unnamed file needs nothing.
void abandon_output_now();
