/*
 * Runs a program as a child process and turns its exit status and log files into a ProcessResult.
 * start_bumpshot forks and prepares the child before execv; finish waits for it, then reads the
 * logs. The one-call forms chain the two over a Scratch folder that lasts until the result is
 * built, while a test that must act on a running child can call the halves itself with
 * wait_until_writing between them.
 */
#include "tests/support/bumpshot_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


Scratch::Scratch() {
  // mkdtemp replaces the X's in place, so the name has to be a writable string.
  std::string name = (fs::path(testing::TempDir()) / "bumpshot.XXXXXX").string();
  dir = mkdtemp(name.data());
}

Scratch::~Scratch() { fs::remove_all(dir); }

std::set<std::string> Scratch::entries() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

pid_t start_bumpshot(const std::vector<std::string>& args, const fs::path& logs, const Launch& launch) {
  const std::string out = launch.stdout_path.empty() ? (logs / "stdout").string() : launch.stdout_path;
  const std::string err = (logs / "stderr").string();
  const std::string executable = launch.executable.empty() ? BUMPSHOT_PATH : launch.executable;
  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int closed_pipe[2] = {-1, -1};
  // With the read end closed before the fork, neither process holds it, so the child's writes find
  // no reader.
  if (launch.stdout_closed_pipe && pipe(closed_pipe) == 0) close(closed_pipe[0]);
  const pid_t child = fork();
  if (child == 0) {
    const int out_fd = launch.stdout_closed_pipe ? closed_pipe[1]
                                                 : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    unsetenv("87");
    unsetenv("LD_PRELOAD");
    for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
#ifdef NO_UNNAMED_FILES_SHIM
    // Set after the caller's environment, so the shim wins over an LD_PRELOAD given there.
    if (launch.named_temporary) setenv("LD_PRELOAD", NO_UNNAMED_FILES_SHIM, 1);
#endif
    // Ignored signals stay ignored across execv. SIGPIPE is reset after the loop, so it has its
    // default action even when listed.
    for (int signal_number : launch.ignored_signals) signal(signal_number, SIG_IGN);
    signal(SIGPIPE, SIG_DFL);
    const rlimit file_size{launch.file_size_limit, launch.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &file_size);
    const rlimit address_space{launch.address_space_limit, launch.address_space_limit};
    setrlimit(RLIMIT_AS, &address_space);
    // The log files are already open, so the mask applies only to what the program creates.
    umask(launch.mask);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  if (closed_pipe[1] >= 0) close(closed_pipe[1]);
  return child;
}

ProcessResult finish(pid_t child, const fs::path& logs) {
  int status = 0;
  waitpid(child, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  // With standard output sent elsewhere no such log is made, and read_file gives an empty string.
  return {code, read_file(logs / "stdout"), read_file(logs / "stderr")};
}

ProcessResult bumpshot(const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& environment, mode_t mask) {
  Scratch logs;
  Launch launch;
  launch.environment = environment;
  launch.mask = mask;
  return finish(start_bumpshot(args, logs.dir, launch), logs.dir);
}

ProcessResult launch_bumpshot(const std::vector<std::string>& args, const Launch& launch) {
  Scratch logs;
  return finish(start_bumpshot(args, logs.dir, launch), logs.dir);
}


bool writing_into(pid_t child, const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    // The added slash keeps /tmp/a from matching /tmp/ab. Any open file below the folder counts,
    // so the logs must lie elsewhere.
    if (!error && target.string().rfind(folder.string() + "/", 0) == 0) return true;
  }
  return false;
}

bool wait_until_writing(pid_t child, const fs::path& folder) {
  // At most 1000 waits of 10 ms, about ten seconds; a child that finishes unseen also gives false.
  for (int i = 0; i < 1000; ++i) {
    if (writing_into(child, folder)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<TemporaryKind> temporary_kinds() {
#ifdef NO_UNNAMED_FILES_SHIM
  return {{"unnamed file", false}, {"named temporary", true}};
#else
  return {{"unnamed file", false}};
#endif
}
