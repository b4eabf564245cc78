/*
 * Writes a file by way of a hidden temporary that is renamed over the target at the end. A
 * successful open must be followed by one commit or discard, and a failed commit discards by
 * itself. The temporary's name is held both in the caller's OutputFile and in one static buffer
 * for the signal handler, so only one output can be open at a time.
 */
#include "host/system/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The signal handler may only touch plain memory, so the temporary's name lives here too.
char interrupted_temporary[4096];
volatile std::sig_atomic_t temporary_exists = 0;

// With the default action restored, raising the signal again ends the process by that signal, so
// its parent sees the true cause.
extern "C" void remove_temporary_and_die(int signal_number) {
  if (temporary_exists) unlink(interrupted_temporary);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void forget_temporary() {
  // The flag goes down before the name is wiped, so the handler never acts on an emptied name.
  temporary_exists = 0;
  interrupted_temporary[0] = '\0';
}

std::string reason(const std::string& target, int error_number) {
  return "cannot write '" + target + "': " + std::strerror(error_number);
}

std::string temporary_template(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // For example, "out/a.png" gives "out/.a.png.XXXXXX".
  return folder + "." + name + ".XXXXXX";  // hidden, and beside the target so rename stays atomic
}

}  // namespace

bool open_output(const std::string& target, OutputFile& output, std::string& error) {
  struct stat existing;
  // Refused now, because the rename would fail only after the whole file had been written.
  if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    error = reason(target, EISDIR);
    return false;
  }
  const std::string name = temporary_template(target);
  if (name.size() >= sizeof interrupted_temporary) {
    error = reason(target, ENAMETOOLONG);
    return false;
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, remove_temporary_and_die);
  std::memcpy(interrupted_temporary, name.c_str(), name.size() + 1);
  // mkstemp replaces the X's in place, so the handler's buffer then holds the real name.
  const int descriptor = mkstemp(interrupted_temporary);
  if (descriptor < 0) {
    error = reason(target, errno);
    forget_temporary();
    return false;
  }
  temporary_exists = 1;
  output.target = target;
  output.temporary = interrupted_temporary;
  // mkstemp makes the file private; a finished image should get what any new file would.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(descriptor, 0666 & ~mask) == 0) output.stream = fdopen(descriptor, "wb");
  // Still null if either fchmod or fdopen failed; no stream owns the descriptor then, so it is
  // closed by hand.
  if (output.stream == nullptr) {
    error = reason(target, errno);
    close(descriptor);
    discard_output(output);
    return false;
  }
  return true;
}

bool commit_output(OutputFile& output, std::string& error) {
  std::FILE* stream = output.stream;
  // Cleared so that discard_output below cannot close the stream a second time.
  output.stream = nullptr;
  bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0 && fsync(fileno(stream)) == 0;
  int error_number = errno;
  // Closing can fail too, but an earlier error is kept as the reason.
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error_number = errno;
  }
  if (written && std::rename(output.temporary.c_str(), output.target.c_str()) == 0) {
    forget_temporary();
    return true;
  }
  // `written` still true here means that the rename was what failed.
  if (written) error_number = errno;
  error = reason(output.target, error_number);
  discard_output(output);
  return false;
}

void discard_output(OutputFile& output) {
  if (output.stream != nullptr) std::fclose(output.stream);
  output.stream = nullptr;
  // Removed before it is forgotten, so a signal between the two steps still finds the name.
  unlink(output.temporary.c_str());
  forget_temporary();
}
