// The real bumpshot run as a subprocess for its tests: a scratch folder per test, the child's
// limits, signals, mask and environment set as a user's shell or a script would leave them, and
// its exit code and both outputs collected.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

std::string read_file(const fs::path& path);

// A fresh folder per test, removed with everything in it.
struct Scratch {
  fs::path dir;
  Scratch();
  ~Scratch();
  std::set<std::string> entries() const;
};

struct ProcessResult {
  int exit_code;  // -signal when the process was killed by a signal
  std::string out, err;
};

// How the child starts, beyond its arguments and environment.
struct Launch {
  std::vector<std::pair<std::string, std::string>> environment;
  mode_t mask = 022;
  bool named_temporary = false;      // the shim takes unnamed files away
  std::vector<int> ignored_signals;  // ignored as nohup or a script's background job leaves them
  rlim_t file_size_limit = RLIM_INFINITY;
  rlim_t address_space_limit = RLIM_INFINITY;
  bool stdout_closed_pipe = false;  // a pipe whose reader has already gone
  std::string stdout_path;          // instead of the log file, e.g. /dev/full
  std::string executable;           // instead of the bumpshot under test
};

// Starts bumpshot with `args`; its standard output and error go to files in `logs`.
pid_t start_bumpshot(const std::vector<std::string>& args, const fs::path& logs, const Launch& launch = {});
ProcessResult finish(pid_t child, const fs::path& logs);

ProcessResult bumpshot(const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& environment = {},
                       mode_t mask = 022);
ProcessResult launch_bumpshot(const std::vector<std::string>& args, const Launch& launch);

// The ways the output is made that this build can test: an unnamed file, and the named
// temporary where the file system has no unnamed files, which needs the shim that sanitizer
// builds lack.
struct TemporaryKind {
  const char* name;
  bool named;
};
std::vector<TemporaryKind> temporary_kinds();

// True once the child holds a file open in `folder`: it has started writing the output.
bool writing_into(pid_t child, const fs::path& folder);
bool wait_until_writing(pid_t child, const fs::path& folder);
