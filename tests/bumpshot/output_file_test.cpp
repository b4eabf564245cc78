// The written file: it replaces an old one with the mask's permissions, and whatever ends the
// capture (a signal, a limit, a full disk, exhausted memory) leaves no partial file behind.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/screen_map.h"
#include "tests/support/bumpshot_process.h"
#include "tests/support/decoded_pictures.h"

namespace {

bool poll_readable(int descriptor) {
  pollfd ready{descriptor, POLLIN, 0};
  return poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN) != 0;
}

TEST(BumpshotOutput, ReplacesAnOldFileWithUmaskPermissions) {
  const mode_t masks[] = {022, 077, 002};
  for (const TemporaryKind& kind : temporary_kinds()) {
    for (mode_t mask : masks) {
      Scratch scratch;
      const fs::path output = scratch.dir / "frame.pgm";
      std::ofstream(output) << "an older, shorter file";
      chmod(output.c_str(), 0600);
      Launch launch;
      launch.mask = mask;
      launch.named_temporary = kind.named;
      ASSERT_EQ(launch_bumpshot({"bumpsoft", "2", output}, launch).exit_code, 0) << kind.name;
      EXPECT_EQ(read_file(output).size(), 15u + kScreenPixels) << kind.name;
      struct stat info;
      ASSERT_EQ(stat(output.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << kind.name << std::oct << ", umask " << mask;
      EXPECT_EQ(scratch.entries(), std::set<std::string>{"frame.pgm"}) << kind.name;
    }
  }
}

// While it writes, the output has no name (the unnamed file) or a hidden one beside the target
// (where the shim takes unnamed files away); a signal then takes either away.
TEST(BumpshotOutput, WritesUnnamedOrUnderAHiddenNameBesideTheTarget) {
  for (const TemporaryKind& kind : temporary_kinds()) {
    Scratch scratch, logs;
    Launch launch;
    launch.named_temporary = kind.named;
    const pid_t child = start_bumpshot({"bumpxy", "100000000000-100000000010", scratch.dir / "long.gif"}, logs.dir,
                                       launch);
    const bool started = wait_until_writing(child, scratch.dir);
    const std::set<std::string> while_writing = scratch.entries();
    kill(child, SIGTERM);
    finish(child, logs.dir);
    ASSERT_TRUE(started) << kind.name;
    if (kind.named) {
      ASSERT_EQ(while_writing.size(), 1u) << kind.name;
      EXPECT_EQ(while_writing.begin()->rfind(".long.gif.", 0), 0u) << kind.name << ": " << *while_writing.begin();
    } else {
      EXPECT_TRUE(while_writing.empty()) << kind.name << ": " << *while_writing.begin();
    }
    EXPECT_TRUE(scratch.entries().empty()) << kind.name;
  }
}

// Whatever ends the capture, the half-written file goes with it: the unnamed file even on
// SIGKILL, the named temporary on every signal a handler can catch. SIGKILL leaves the named
// temporary, hidden beside the target, and nothing under the target's name, as the README says.
TEST(BumpshotOutput, InterruptedCaptureLeavesNoFile) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGKILL};
  for (const TemporaryKind& kind : temporary_kinds()) {
    for (int signal_number : signals) {
      // Long enough that it is still seeking, or still writing, when the signal comes.
      for (const char* frames : {"100000000000-100000000010", "0-3000"}) {
        const std::string what = std::string(kind.name) + ", " + frames + ", " + strsignal(signal_number);
        Scratch scratch, logs;
        Launch launch;
        launch.named_temporary = kind.named;
        const pid_t child = start_bumpshot({"bumpxy", frames, scratch.dir / "long.gif"}, logs.dir, launch);
        const bool started = wait_until_writing(child, scratch.dir);
        kill(child, started ? signal_number : SIGKILL);
        const ProcessResult run = finish(child, logs.dir);
        ASSERT_TRUE(started) << what << ": it never started writing";
        EXPECT_EQ(run.exit_code, -signal_number) << what;
        const std::set<std::string> left = scratch.entries();
        if (kind.named && signal_number == SIGKILL) {
          ASSERT_EQ(left.size(), 1u) << what;
          EXPECT_EQ(left.begin()->rfind(".long.gif.", 0), 0u) << what << ": " << *left.begin();
        } else {
          EXPECT_TRUE(left.empty()) << what;
        }
      }
    }
  }
}

// nohup and a script's background job leave SIGHUP or SIGINT ignored; bumpshot keeps it so.
TEST(BumpshotOutput, InheritedIgnoredSignalsStayIgnored) {
  for (const TemporaryKind& kind : temporary_kinds()) {
    Scratch scratch, logs;
    Launch launch;
    launch.named_temporary = kind.named;
    launch.ignored_signals = {SIGHUP, SIGINT};
    const pid_t child = start_bumpshot({"bumpxy", "100000000000-100000000010", scratch.dir / "long.gif"}, logs.dir,
                                       launch);
    ASSERT_TRUE(wait_until_writing(child, scratch.dir)) << kind.name;
    kill(child, SIGHUP);
    kill(child, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << kind.name << ": still writing";
    kill(child, SIGTERM);
    const ProcessResult run = finish(child, logs.dir);
    EXPECT_EQ(run.exit_code, -SIGTERM) << kind.name;
    EXPECT_TRUE(scratch.entries().empty()) << kind.name;
  }
}

// Limits and closed outputs end bumpshot with its own exit code and one line, never a signal's.
TEST(BumpshotOutput, LimitsAndClosedOutputsGiveAnExitCodeAndNoFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // OUTPUT paths are relative to the scratch folder
    Launch launch;
    int exit_code;
    const char* says;  // on standard error; nullptr: nothing there
  };
  Launch file_limit, closed_pipe, no_unit_closed_pipe, full_disk;
  file_limit.file_size_limit = 100 * 1024;
  closed_pipe.stdout_closed_pipe = true;
  no_unit_closed_pipe.stdout_closed_pipe = true;
  no_unit_closed_pipe.environment = {{"87", "N"}};
  full_disk.stdout_path = "/dev/full";
  const Case cases[] = {
      {"ulimit -f 100", {"bumpxy", "0-500", "big.gif"}, file_limit, 2, "cannot write '"},
      {"87=N, output a closed pipe", {"bumpxy", "0", "o.png"}, no_unit_closed_pipe, 255, nullptr},
      {"help into a closed pipe", {"--help"}, closed_pipe, 2, "cannot write the help: Broken pipe"},
      {"help into a full disk", {"--help"}, full_disk, 2, "cannot write the help: No space left on device"},
      {"version into a full disk", {"--version"}, full_disk, 2, "cannot write the version: No space"},
      {"more frames than any disk holds",
       {"bumpxy", "0-9223372036854775806", "huge.gif"},
       {},
       2,
       "it needs about "},
  };
  for (const TemporaryKind& kind : temporary_kinds()) {
    for (const Case& c : cases) {
      const std::string what = std::string(kind.name) + ", " + c.what;
      Scratch scratch;
      std::vector<std::string> args = c.args;
      if (args.size() == 3) args[2] = (scratch.dir / args[2]).string();
      Launch launch = c.launch;
      launch.named_temporary = kind.named;
      const ProcessResult run = launch_bumpshot(args, launch);
      EXPECT_EQ(run.exit_code, c.exit_code) << what << ": " << run.err;
      if (c.says == nullptr) {
        EXPECT_EQ(run.err, "") << what;
      } else {
        EXPECT_EQ(run.err.rfind("bumpshot: ", 0), 0u) << what << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line, got " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << what << ": " << run.err;
      }
      EXPECT_TRUE(scratch.entries().empty()) << what;
    }
  }
}

// A range the output's file system clearly cannot hold is refused before any work, naming the
// size it would need and what is free.
TEST(BumpshotOutput, RefusesAnAnimationLargerThanTheFreeSpace) {
  Scratch scratch;
  struct statvfs file_system;
  ASSERT_EQ(statvfs(scratch.dir.c_str(), &file_system), 0);
  const double free_bytes = static_cast<double>(file_system.f_bavail) * file_system.f_frsize;
  if (free_bytes > 4e11) GTEST_SKIP() << "the test folder has over 400 GB free";
  const struct {
    const char* name;
    const char* needs;
  } outputs[] = {{"huge.gif", "it needs about 2.2 TB and its file system has "},  // 10^8 images of 320x240
                 {"huge.mp4", "it needs about "},
                 {"huge.webm", "it needs about "}};  // 33 days of video
  for (const auto& output : outputs) {
    const ProcessResult run = bumpshot({"bumpxy", "0-200000000", scratch.dir / output.name});
    EXPECT_EQ(run.exit_code, 2) << output.name;
    EXPECT_EQ(run.err.rfind(std::string("bumpshot: cannot write '") + (scratch.dir / output.name).string(), 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find(output.needs), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" free\n"), std::string::npos) << run.err;
    EXPECT_TRUE(scratch.entries().empty()) << output.name;
  }
}

// Names up to the longest a folder allows are written, though a named temporary's name would
// not fit beside them.
TEST(BumpshotOutput, WritesFilesWithTheLongestNames) {
  for (const TemporaryKind& kind : temporary_kinds()) {
    for (std::size_t length : {248u, 251u, 255u}) {
      const std::string name = std::string(length - 4, 'n') + ".png";
      Scratch scratch;
      std::ofstream(scratch.dir / name) << "old";
      Launch launch;
      launch.named_temporary = kind.named;
      const ProcessResult run = launch_bumpshot({"bumpxy", "0", scratch.dir / name}, launch);
      EXPECT_EQ(run.exit_code, 0) << kind.name << ", " << length << ": " << run.err;
      EXPECT_EQ(scratch.entries(), std::set<std::string>{name}) << kind.name << ", " << length;
      PngImage image;
      EXPECT_TRUE(decode_png(scratch.dir / name, image)) << kind.name << ", " << length;
    }
  }
}

// Under any address-space limit bumpshot writes the file, or says why in one line (its own
// message, or the program's runtime error 203), and leaves nothing: never an abort, never a
// library's own words (the WebP row covers the limits where the encoder plugin's libraries start).
TEST(BumpshotOutput, ExhaustedMemoryEndsWithAMessageAndNoFile) {
#ifndef NO_UNNAMED_FILES_SHIM
  GTEST_SKIP() << "the sanitizers' runtime cannot start under an address-space limit";
#endif
  const struct {
    const char* name;
    rlim_t span, step;  // the limits tried below the smallest that succeeds
  } outputs[] = {{"o.gif", 2 << 20, 8 << 10}, {"o.webp", 12 << 20, 64 << 10}};
  for (const auto& output : outputs) {
    // The smallest limit, in steps of 64 KiB, under which the capture succeeds.
    const auto outcome = [&](rlim_t limit, const Scratch& scratch) {
      Launch launch;
      launch.address_space_limit = limit;
      return launch_bumpshot({"bumpxy", "0-2", scratch.dir / output.name}, launch);
    };
    rlim_t low = 1 << 20, high = rlim_t{1} << 30;  // fails, succeeds
    {
      Scratch scratch;
      ASSERT_EQ(outcome(high, scratch).exit_code, 0);
    }
    while (high - low > 64 * 1024) {
      Scratch scratch;
      const rlim_t middle = (low + high) / 2;
      (outcome(middle, scratch).exit_code == 0 ? high : low) = middle;
    }
    int failures = 0;
    for (rlim_t limit = high + 64 * 1024; limit + output.span > high && limit > 4096 * 8; limit -= output.step) {
      Scratch scratch;
      const ProcessResult run = outcome(limit, scratch);
      const std::string what = std::string(output.name) + ", limit " + std::to_string(limit / 1024) +
                               " KiB: " + run.out + run.err;
      if (run.exit_code == 127) break;  // too small for the loader to map the libraries
      // Where even --version dies, the shared libraries' own start-up (before any of bumpshot's code)
      // has run out: that limit says nothing about bumpshot.
      if (run.exit_code != 0 && run.exit_code != 2 && run.exit_code != 203) {
        Launch version;
        version.address_space_limit = limit;
        if (launch_bumpshot({"--version"}, version).exit_code != 0) continue;
      }
      if (run.exit_code == 0) {
        EXPECT_EQ(scratch.entries(), std::set<std::string>{output.name}) << what;
        continue;
      }
      ++failures;
      EXPECT_TRUE(run.exit_code == 2 || run.exit_code == 203) << what;
      if (run.exit_code == 2) {
        EXPECT_EQ(run.err, "bumpshot: out of memory\n") << what;
      } else {
        EXPECT_EQ(run.out.rfind("Runtime error 203 at ", 0), 0u) << what;
      }
      EXPECT_TRUE(scratch.entries().empty()) << what;
    }
    EXPECT_GT(failures, 0) << output.name << ": no limit between the loader's and the capture's needs was tried";
  }
}

// Videos under address-space limits from where the encoder plugin cannot even be loaded to
// where the encoders have all they need: each run writes its file, or says "out of memory" in
// bumpshot's one line (never x264's or FFmpeg's own text, never another reason) and leaves nothing.
TEST(BumpshotOutput, VideoUnderAMemoryLimitSaysOutOfMemoryInOneLine) {
#ifndef NO_UNNAMED_FILES_SHIM
  GTEST_SKIP() << "the sanitizers' runtime cannot start under an address-space limit";
#endif
  int failures = 0, written = 0;
  for (const char* name : {"o.mp4", "o.webm"}) {
    for (rlim_t megabytes = 100; megabytes <= 1300; megabytes += 100) {
      Scratch scratch;
      Launch launch;
      launch.address_space_limit = megabytes << 20;
      const ProcessResult run = launch_bumpshot({"bumpxy", "0-5", scratch.dir / name}, launch);
      const std::string what = std::string(name) + " under " + std::to_string(megabytes) + " MiB: " + run.err;
      if (run.exit_code == 0) {
        ++written;
        EXPECT_EQ(run.err, "") << what;
        EXPECT_EQ(scratch.entries(), std::set<std::string>{name}) << what;
        continue;
      }
      ++failures;
      EXPECT_EQ(run.exit_code, 2) << what;
      EXPECT_EQ(run.err, "bumpshot: out of memory\n") << what;
      EXPECT_TRUE(scratch.entries().empty()) << what;
    }
  }
  EXPECT_GT(failures, 0) << "no limit was tight enough";
  EXPECT_GT(written, 0) << "no limit was wide enough";
}

// bumpshot run to its end with standard error on a terminal: what the terminal showed.
std::string shown_on_a_terminal(const std::vector<std::string>& args) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return "no terminal";
  const std::string terminal_name = ptsname(terminal);
  const pid_t child = fork();
  if (child == 0) {
    const int screen = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
    dup2(screen, 2);
    std::vector<const char*> argv = {BUMPSHOT_PATH};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execv(BUMPSHOT_PATH, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  std::string shown;
  for (int status = 0; waitpid(child, &status, WNOHANG) == 0 || poll_readable(terminal);) {
    char buffer[512];
    if (!poll_readable(terminal)) continue;
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  return shown;
}

// Before an animation of 10 s or more, a person at a terminal is told about how large it will
// be at most, in one line of its own, for every animated format and size; shorter ones start
// without it.
TEST(BumpshotOutput, LongAnimationsStartWithASizeEstimateOnATerminal) {
  struct Case {
    std::vector<std::string> args;  // the output last, in the scratch folder
    const char* length;             // the line's end; nullptr: no line
  };
  const Case cases[] = {
      {{"--size", "64x48", "bumpxy", "0-700", "ten.webm"}, " for 10 s of video\r\n"},
      {{"--size", "160x120", "--fps", "30", "--quality", "best", "bumpxy", "0-700", "ten.mp4"},
       " for 10 s of video\r\n"},
      {{"bumpxy", "0-700", "ten.gif"}, " for 10 s\r\n"},
      {{"--size", "320x200", "bumpdiag", "0-700", "frames.gif"}, " for 10 s\r\n"},
      {{"--size", "160x120", "--fps", "10", "bumpsoft", "0-700", "sized.gif"}, " for 10 s\r\n"},
      {{"--size", "64x48", "bumpxy", "0-700", "ten.webp"}, " for 10 s\r\n"},
      {{"--fps", "10", "--quality", "small", "bumpdiag", "0-700", "ten.webp"}, " for 10 s\r\n"},
      {{"--size", "64x48", "bumpxy", "0-698", "short.webm"}, nullptr},
      {{"bumpxy", "0-700", "ten.png"}, nullptr},  // refused: a range needs an animation
  };
  for (const Case& c : cases) {
    Scratch scratch;
    std::vector<std::string> args = c.args;
    const fs::path output = scratch.dir / args.back();
    args.back() = output.string();
    const std::string shown = shown_on_a_terminal(args);
    const std::string what = c.args.back() + ": " + shown;
    if (c.length == nullptr) {
      EXPECT_EQ(shown.find("up to about"), std::string::npos) << what;
      continue;
    }
    const std::string start = "bumpshot: up to about ";
    ASSERT_EQ(shown.rfind(start, 0), 0u) << what;
    const std::size_t line_end = shown.find("\r\n");
    ASSERT_NE(line_end, std::string::npos) << what;
    EXPECT_EQ(shown.substr(0, line_end + 2).find(c.length), line_end + 2 - std::strlen(c.length)) << what;
    double estimate = std::stod(shown.substr(start.size()));
    const std::string unit = shown.substr(shown.find(' ', start.size()) + 1, 2);
    estimate *= unit == "kB" ? 1e3 : unit == "MB" ? 1e6 : 1;
    ASSERT_TRUE(fs::exists(output)) << what;
    const double actual = static_cast<double>(fs::file_size(output));
    // An upper bound for the programs measured, and not far above: the line rounds to a tenth.
    EXPECT_TRUE(actual <= estimate * 1.05 && actual >= estimate / 4) << what << " made " << actual << " bytes";
  }
}

// On a terminal, a long seek shows its progress on standard error; Ctrl-C then leaves no file.
TEST(BumpshotOutput, LongSeekShowsItsProgressOnATerminal) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string terminal_name = ptsname(terminal);
  Scratch scratch, logs;
  const fs::path output = scratch.dir / "far.png";
  const pid_t child = fork();
  if (child == 0) {
    const int screen = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
    dup2(screen, 2);
    const int out = open((logs.dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    unsetenv("87");
    signal(SIGINT, SIG_DFL);
    execl(BUMPSHOT_PATH, BUMPSHOT_PATH, "bumpxy", "1000000000000", output.c_str(), nullptr);
    _exit(127);
  }
  std::string shown;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (shown.find(" left") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
  }
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_EQ(shown.rfind("\rbumpshot: seeking ", 0), 0u) << shown;
  EXPECT_NE(shown.find(" of 1,000,000,000,000 frames (0%), "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" frames/s, "), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << "redrawn in place";
  EXPECT_TRUE(scratch.entries().empty());
}

}  // namespace
