#include "tools/bumpshot/encoder_plugin.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "text/escape_text.h"
#include "tools/bumpshot/encoder_plugin_file.h"

namespace {

// The loader's own words when memory or address space ran out while it mapped a library.
bool said_out_of_memory(const char* reason) {
  for (const char* words : {"failed to map segment", "Cannot allocate memory", "cannot allocate",
                            "cannot create shared object descriptor", "out of memory"}) {
    if (reason != nullptr && std::strstr(reason, words) != nullptr) return true;
  }
  return false;
}

enum class Rehearsal { kLoads, kRefused, kRanOut };

// Under an address-space limit the plugin's libraries can run out of it in their own start-up
// and end the process with their own words (GnuTLS does, with exit code 1). A child, a copy of
// this process with the same limit and the same mappings, loads the plugin first: where it
// dies, so would this process, and memory is what it lacked. Without a limit: kLoads, no child.
Rehearsal rehearse_loading(const std::string& place) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return Rehearsal::kLoads;
  std::fflush(nullptr);  // nothing buffered is written twice by the child's exit
  const pid_t child = fork();
  if (child < 0) return errno == ENOMEM || errno == EAGAIN ? Rehearsal::kRanOut : Rehearsal::kLoads;
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    _exit(dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr ? 10 : 11);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 10) return Rehearsal::kLoads;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 11) return Rehearsal::kRefused;
  return Rehearsal::kRanOut;
}

// The folder of the running executable, with its slash; empty when it cannot be read.
std::string executable_folder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string executable(path, static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/') + 1);
}

const EncoderPlugin* open_plugin(std::string& error) {
  const std::string folder = executable_folder();
  if (folder.empty()) {
    error = std::string("cannot find the folder of bumpshot to look for ") + kEncoderPluginFile + ": " +
            std::strerror(errno);
    return nullptr;
  }
  // Beside the executable (a build tree), then where the install rules put it.
  const std::string places[] = {folder + kEncoderPluginFile,
                                folder + BUMPSHOT_PLUGIN_FROM_BINARIES "/" + kEncoderPluginFile};
  std::string reasons;
  for (const std::string& place : places) {
    if (access(place.c_str(), F_OK) != 0) continue;
    error = encoder_plugin_file_problem(place);
    if (!error.empty()) return nullptr;
    if (rehearse_loading(place) == Rehearsal::kRanOut) {
      error = kOutOfMemoryReason;
      return nullptr;
    }
    void* library = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      // The loader maps each library whole: under an address-space limit that is what fails.
      if (said_out_of_memory(reason)) {
        error = kOutOfMemoryReason;
        return nullptr;
      }
      error = "cannot load " + escape_text(place) + ": " +
              escape_text(reason != nullptr ? reason : "unknown error");
      return nullptr;
    }
    using Entry = const EncoderPlugin* (*)();
    void* symbol = dlsym(library, "bumpshot_encoder_plugin");
    const auto* interface = static_cast<const EncoderPluginInterface*>(
        dlsym(library, "bumpshot_encoder_interface"));
    Entry entry = nullptr;
    std::memcpy(&entry, &symbol, sizeof entry);  // POSIX guarantees the cast; ISO C++ only allows the copy
    const bool same_interface = interface != nullptr && interface->number == kEncoderPluginInterface &&
                                interface->table_size == sizeof(EncoderPlugin);
    const EncoderPlugin* plugin = entry != nullptr && same_interface ? entry() : nullptr;
    if (entry == nullptr) {
      error = escape_text(place) + " is not bumpshot's encoder plugin";
    } else if (interface == nullptr) {
      error = escape_text(place) +
              " is from an older build of bumpshot (it has no interface number): "
              "install the plugin built with this bumpshot";
    } else if (!same_interface) {
      error = escape_text(place) + " has interface " + std::to_string(interface->number) + " (a table of " +
              std::to_string(interface->table_size) + " bytes), bumpshot needs " +
              std::to_string(kEncoderPluginInterface) + " (" + std::to_string(sizeof(EncoderPlugin)) + " bytes)";
    } else if (plugin == nullptr) {
      error = escape_text(place) + " is not bumpshot's encoder plugin";
    } else if (std::strcmp(plugin->version, BUMPFX_VERSION) != 0) {
      error = escape_text(place) + " is from bumpfx " + escape_text(plugin->version) + ", bumpshot is " +
              BUMPFX_VERSION;
    } else {
      return plugin;
    }
    dlclose(library);
    return nullptr;
  }
  error = std::string(kEncoderPluginFile) + " is neither in " + escape_text(folder) + " nor in " +
          escape_text(folder + BUMPSHOT_PLUGIN_FROM_BINARIES);
  return nullptr;
}

}  // namespace

const EncoderPlugin* load_encoder_plugin(std::string& error) {
  static std::string first_error;
  static const EncoderPlugin* const plugin = open_plugin(first_error);
  error = first_error;
  return plugin;
}
