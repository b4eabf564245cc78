#include "system/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "text/escape_text.h"

namespace {

// A signal handler may only touch plain memory, so the named temporary's name lives here too.
char interrupted_temporary[PATH_MAX];
volatile sig_atomic_t temporary_exists = 0;

// Every signal whose default action ends the process and that a handler can catch.
constexpr int kFatalSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGPROF, SIGSYS, SIGVTALRM,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

extern "C" void remove_temporary_and_die(int signal_number) {
  if (temporary_exists) unlink(interrupted_temporary);
  // SA_RESETHAND has put back the default and SA_NODEFER lets it act at once.
  raise(signal_number);
}

// Installed once, and only over signals at their default: one the parent ignored (nohup, a
// script's background job) stays ignored.
void catch_fatal_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int signal_number : kFatalSignals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_die;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

// While a name is being made or changed, no handler runs halfway through it.
struct SignalsHeld {
  sigset_t saved;
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
};

void forget_temporary() {
  temporary_exists = 0;
  interrupted_temporary[0] = '\0';
}

std::string reason(const std::string& target, int error_number) {
  return "cannot write '" + escape_text(target) + "': " + std::strerror(error_number);
}

std::string folder_of(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? "." : target.substr(0, slash + 1);
}

// Hidden and beside the target, so that rename stays atomic. A name too long to take the suffix
// gets a short one in the same folder instead.
std::string temporary_template(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::size_t limit = longest > 0 ? static_cast<std::size_t>(longest) : 255;
  const std::string hidden = "." + name + ".XXXXXX";
  return folder + (hidden.size() <= limit ? hidden : ".bumpshot.XXXXXX");
}

// The file system may lack unnamed files (EOPNOTSUPP), or the kernel may not know them (EISDIR,
// EINVAL): then a named temporary does. Without /proc an unnamed file could not be named later.
int open_unnamed(const std::string& target, int& error_number) {
  if (access("/proc/self/fd", X_OK) != 0) {
    error_number = EOPNOTSUPP;
    return -1;
  }
#ifdef O_TMPFILE
  const int descriptor = open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  error_number = descriptor < 0 ? errno : 0;
  return descriptor;
#else
  error_number = EOPNOTSUPP;  // a system without unnamed files
  return -1;
#endif
}

// The name under which an open file, unnamed or not, can be opened again or linked.
std::string descriptor_path(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

bool falls_back(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

int open_named(const std::string& target, OutputFile& output, int& error_number) {
  const std::string name = temporary_template(target);
  if (name.size() >= sizeof interrupted_temporary) {
    error_number = ENAMETOOLONG;
    return -1;
  }
  catch_fatal_signals();
  int descriptor = -1;
  {
    SignalsHeld held;
    std::memcpy(interrupted_temporary, name.c_str(), name.size() + 1);
    descriptor = mkostemp(interrupted_temporary, O_CLOEXEC);
    error_number = descriptor < 0 ? errno : 0;
    if (descriptor >= 0) temporary_exists = 1;
  }
  if (descriptor < 0) {
    forget_temporary();
    return -1;
  }
  output.temporary = interrupted_temporary;
  // mkstemp makes the file private; a finished image should get what any new file would.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(descriptor, 0666 & ~mask) != 0) {
    error_number = errno;
    close(descriptor);
    unlink(output.temporary.c_str());
    forget_temporary();
    output.temporary.clear();
    return -1;
  }
  return descriptor;
}

// Gives the unnamed file behind `descriptor` the target's name, replacing what was there.
bool name_unnamed(int descriptor, const std::string& target, int& error_number) {
  const std::string handle = descriptor_path(descriptor);
  SignalsHeld held;
  if (linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) {
    error_number = errno;
    return false;
  }
  // An older file is there: link under a hidden name and rename that over it, atomically.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_template(target);
    std::memcpy(interrupted_temporary, name.c_str(), name.size() + 1);
    const int reserved = mkstemp(interrupted_temporary);  // only to find a fresh name
    if (reserved < 0) break;
    close(reserved);
    unlink(interrupted_temporary);
    name = interrupted_temporary;
    if (linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    if (std::rename(name.c_str(), target.c_str()) == 0) return true;
    error_number = errno;
    unlink(name.c_str());
    forget_temporary();
    return false;
  }
  error_number = errno;
  forget_temporary();
  return false;
}

}  // namespace

std::string reopenable_path(const OutputFile& output) {
  if (!output.temporary.empty()) return output.temporary;
  return descriptor_path(fileno(output.stream));
}

bool open_output(const std::string& target, OutputFile& output, std::string& error) {
  struct stat existing;
  if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    error = reason(target, EISDIR);
    return false;
  }
  signal(SIGXFSZ, SIG_IGN);  // past `ulimit -f` the write fails with EFBIG and is reported
  output.target = target;
  output.temporary.clear();
  int error_number = 0;
  int descriptor = open_unnamed(target, error_number);
  if (descriptor < 0 && falls_back(error_number)) descriptor = open_named(target, output, error_number);
  if (descriptor < 0) {
    error = reason(target, error_number);
    return false;
  }
  output.stream = fdopen(descriptor, "wb");
  if (output.stream == nullptr) {
    error = reason(target, errno);
    close(descriptor);
    discard_output(output);
    return false;
  }
  return true;
}

bool free_space(const OutputFile& output, std::uint64_t& bytes) {
  struct statvfs file_system;
  if (output.stream == nullptr || fstatvfs(fileno(output.stream), &file_system) != 0) return false;
  bytes = static_cast<std::uint64_t>(file_system.f_bavail) * file_system.f_frsize;
  return true;
}

bool commit_output(OutputFile& output, std::string& error) {
  std::FILE* stream = output.stream;
  output.stream = nullptr;
  bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0 && fsync(fileno(stream)) == 0;
  int error_number = errno;
  if (written && output.temporary.empty()) {
    written = name_unnamed(fileno(stream), output.target, error_number);
  }
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error_number = errno;
  }
  if (written && output.temporary.empty()) {
    forget_temporary();
    return true;
  }
  if (written) {
    SignalsHeld held;
    if (std::rename(output.temporary.c_str(), output.target.c_str()) == 0) {
      forget_temporary();
      return true;
    }
    error_number = errno;
  }
  error = reason(output.target, error_number);
  discard_output(output);
  return false;
}

bool commit_output_new(OutputFile& output, bool& taken, std::string& error) {
  taken = false;
  std::FILE* stream = output.stream;
  int error_number = 0;
  bool named = false;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0 || fsync(fileno(stream)) != 0) {
    error_number = errno;
  } else if (output.temporary.empty()) {
    named = linkat(AT_FDCWD, descriptor_path(fileno(stream)).c_str(), AT_FDCWD, output.target.c_str(),
                   AT_SYMLINK_FOLLOW) == 0;
    error_number = named ? 0 : errno;
  } else {
    SignalsHeld held;
    if (renameat2(AT_FDCWD, output.temporary.c_str(), AT_FDCWD, output.target.c_str(), RENAME_NOREPLACE) == 0) {
      named = true;
    } else if (errno != EINVAL) {
      error_number = errno;
    } else if (access(output.target.c_str(), F_OK) == 0) {  // no refusing rename here: look first
      error_number = EEXIST;
    } else if (std::rename(output.temporary.c_str(), output.target.c_str()) == 0) {
      named = true;
    } else {
      error_number = errno;
    }
    if (named) forget_temporary();
  }
  if (named) {
    output.temporary.clear();
    output.stream = nullptr;
    std::fclose(stream);  // already on disk: fsync has answered for the data
    return true;
  }
  if (error_number == EEXIST) {
    taken = true;
    return false;
  }
  error = reason(output.target, error_number);
  discard_output(output);
  return false;
}

void discard_output(OutputFile& output) {
  if (output.stream != nullptr) std::fclose(output.stream);
  output.stream = nullptr;
  if (!output.temporary.empty()) unlink(output.temporary.c_str());
  forget_temporary();
}

void abandon_output_now() {
  if (temporary_exists) unlink(interrupted_temporary);
  temporary_exists = 0;
}
