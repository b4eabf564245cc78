// The real bumpxy, bumpdiag and bumpsoft binaries run as child processes with no display: the
// floating-point check, the failed map request and the missing window, judged by what reaches
// standard output, standard error and the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  int exit_code = -1;  // -1: killed or not ended in time
  std::string out, err;
};

using Variables = std::vector<std::pair<std::string, std::string>>;

// The variables that choose a display, a video driver or the unit's presence are dropped from
// this process's environment, then `extra` is added.
std::vector<std::string> child_environment(const Variables& extra) {
  const char* dropped[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                           "87",      "LD_PRELOAD",      "BUMPFX_FAIL_MAP_REQUEST"};
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    bool keep = true;
    for (const char* drop : dropped) keep = keep && name != drop;
    if (keep) variables.push_back(variable);
  }
  for (const auto& [name, value] : extra) variables.push_back(name + "=" + value);
  return variables;
}

// Runs `program` from the build's bin directory (with `argument` when given), under an
// address-space limit of `address_space_kib` when one is given; a child still running after ten
// seconds is killed.
Outcome run(const std::string& program, const Variables& extra = {}, long address_space_kib = 0,
            const char* argument = nullptr) {
  const std::string path = std::string(BUMPFX_BIN_DIR) + "/" + program;
  std::vector<std::string> variables = child_environment(extra);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string limited = "ulimit -v " + std::to_string(address_space_kib) + " && exec \"$0\" \"$@\"";
  char shell[] = "/bin/sh", dash_c[] = "-c";
  std::vector<char*> argv;
  if (address_space_kib > 0) argv = {shell, dash_c, limited.data()};
  argv.push_back(const_cast<char*>(path.c_str()));
  if (argument != nullptr) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome outcome;
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    outcome.err = "cannot start " + path + ": " + std::strerror(spawned);
    return outcome;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < give_up) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      close(fds[i].fd);
      fds[i].fd = -1;
      --open_pipes;
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  if (open_pipes > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (open_pipes == 0 && WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

const char* const kPrograms[] = {"bumpxy", "bumpdiag", "bumpsoft"};

// With no display the program gets as far as the window and stops there.
void expect_no_window(const Outcome& outcome, const std::string& program, const std::string& reason) {
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, program + ": cannot open a window: " + reason + "\n");
}

const std::string kNoDisplay = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";

TEST(Coprocessor, TheVariable87DecidesAndOtherwiseTheProbeFindsTheUnit) {
  const struct {
    const char* value;  // nullptr: unset
    bool present;
  } cases[] = {
      {nullptr, true}, {"Y", true},  {"y", true},  {"Yes", true}, {"yN", true}, {"", false},
      {"N", false},    {"n", false}, {"1", false}, {" Y", false}, {"x", false},
  };
  for (const char* program : kPrograms) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program) + " with 87=" + (c.value ? "\"" + std::string(c.value) + "\"" : "unset"));
      const Outcome outcome = c.value ? run(program, {{"87", c.value}}) : run(program);
      if (c.present) {
        expect_no_window(outcome, program, kNoDisplay);
        continue;
      }
      EXPECT_EQ(outcome.exit_code, 255);
      EXPECT_EQ(outcome.out, "Numeric co-processor required\r\n");
      EXPECT_EQ(outcome.err, "");  // nothing tried to open a window
    }
  }
}

TEST(NoWindow, OneLineNamesTheReasonAndTheExitCodeIsOne) {
  const struct {
    Variables variables;
    std::string reason;
  } cases[] = {
      {{}, kNoDisplay},
      {{{"DISPLAY", ":98765"}}, "the display cannot be opened (DISPLAY=:98765, WAYLAND_DISPLAY=unset)"},
      {{{"SDL_VIDEODRIVER", "dummy"}}, "the video driver \"dummy\" shows nothing"},
      {{{"SDL_VIDEODRIVER", "offscreen"}}, "the video driver \"offscreen\" shows nothing"},
      {{{"SDL_VIDEODRIVER", "evdev"}}, "the video driver \"evdev\" shows nothing"},
      {{{"SDL_VIDEODRIVER", "evdev"}, {"DISPLAY", ":98765"}}, "the video driver \"evdev\" shows nothing"},
      {{{"SDL_VIDEODRIVER", "nonesuch"}}, "the video driver \"nonesuch\" cannot start (nonesuch not available)"},
      // The user's text is escaped: a terminal sequence in it reaches no terminal.
      {{{"DISPLAY", "\x1b[31m:98765"}},
       "the display cannot be opened (DISPLAY=\\x1b[31m:98765, WAYLAND_DISPLAY=unset)"},
      {{{"SDL_VIDEODRIVER", "x\x1b[31m"}},
       "the video driver \"x\\x1b[31m\" cannot start (x\\x1b[31m not available)"},
  };
  for (const char* program : kPrograms) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.reason);
      expect_no_window(run(program, c.variables), program, c.reason);
    }
  }
}

// Under address-space limits from where the loader cannot map the libraries to where the program
// reaches its window: each run is the runtime error 203 (a map refused) or the no-display line,
// never an abort from what the ending itself asks for.
TEST(MapFailure, TightAddressSpaceGivesTheRuntimeErrorNotAnAbort) {
  const std::regex runtime_error("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    long low = 1024, high = 1 << 20;  // KiB: fails, reaches the window
    ASSERT_EQ(run(program, {}, high).exit_code, 1);
    while (high - low > 32) {
      const long middle = (low + high) / 2;
      (run(program, {}, middle).exit_code == 1 ? high : low) = middle;
    }
    int runtime_errors = 0;
    for (long limit = high; limit > high - 2048; limit -= 32) {
      const Outcome outcome = run(program, {}, limit);
      // Where even --version fails, the loader or the libraries' own start-up (before any of the
      // program's code) has run out: that limit says nothing about the program.
      if (outcome.exit_code != 1 && outcome.exit_code != 203 &&
          run(program, {}, limit, "--version").exit_code != 0) {
        continue;
      }
      const std::string what = std::to_string(limit) + " KiB: exit " + std::to_string(outcome.exit_code) + ", " +
                               outcome.out + outcome.err;
      if (outcome.exit_code == 1) {
        expect_no_window(outcome, program, kNoDisplay);
        continue;
      }
      ++runtime_errors;
      EXPECT_EQ(outcome.exit_code, 203) << what;
      EXPECT_TRUE(std::regex_match(outcome.out, runtime_error)) << what;
      EXPECT_EQ(outcome.err, "") << what;
    }
    EXPECT_GT(runtime_errors, 0) << "no limit between the loader's and the maps' needs was tried";
  }
}

TEST(MapFailure, EachRequestCanFailAndTheProgramsNeedFourOrThreeMaps) {
  const struct {
    const char* program;
    int maps;
  } cases[] = {{"bumpxy", 4}, {"bumpdiag", 3}, {"bumpsoft", 3}};
  const std::regex runtime_error("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  for (const auto& c : cases) {
    for (int request = 1; request <= c.maps + 1; ++request) {
      SCOPED_TRACE(std::string(c.program) + ", request " + std::to_string(request) + " fails");
      const Variables variables = {{"LD_PRELOAD", MAP_FAILURE_SHIM},
                                   {"BUMPFX_FAIL_MAP_REQUEST", std::to_string(request)}};
      const Outcome outcome = run(c.program, variables);
      if (request > c.maps) {  // that request never comes: the maps are built and the window tried
        expect_no_window(outcome, c.program, kNoDisplay);
        continue;
      }
      EXPECT_EQ(outcome.exit_code, 203);
      EXPECT_TRUE(std::regex_match(outcome.out, runtime_error)) << outcome.out;
      EXPECT_EQ(outcome.err, "");
      // The location is counted from the load address, so it does not move with the address space.
      EXPECT_EQ(run(c.program, variables).out, outcome.out);
    }
  }
}

}  // namespace
