#include "tools/bumpshot/encoder_plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "text/escape_text.h"

namespace {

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
    void* library = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      // The loader maps each library whole: under an address-space limit that is what fails.
      if (reason != nullptr && (std::strstr(reason, "failed to map segment") != nullptr ||
                                std::strstr(reason, "Cannot allocate memory") != nullptr)) {
        error = kOutOfMemoryReason;
        return nullptr;
      }
      error = "cannot load " + escape_text(place) + ": " + escape_text(reason != nullptr ? reason : "unknown error");
      return nullptr;
    }
    using Entry = const EncoderPlugin* (*)();
    void* symbol = dlsym(library, "bumpshot_encoder_plugin");
    Entry entry = nullptr;
    std::memcpy(&entry, &symbol, sizeof entry);  // POSIX guarantees the cast; ISO C++ only allows the copy
    const EncoderPlugin* plugin = entry != nullptr ? entry() : nullptr;
    if (plugin == nullptr) {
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
