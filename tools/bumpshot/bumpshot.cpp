#include "tools/bumpshot/bumpshot.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/effect.h"
#include "host/memory/memory_host.h"
#include "system/atomic_file.h"
#include "system/broken_pipe.h"
#include "system/terminal.h"
#include "tools/bumpshot/capture.h"
#include "tools/bumpshot/command_line.h"
#include "tools/bumpshot/encoder_plugin.h"
#include "tools/bumpshot/messages.h"
#include "tools/bumpshot/out_of_memory.h"
#include "tools/bumpshot/space_estimate.h"

namespace {

// Closes and removes the output unless it was committed, whichever way bumpshot leaves.
struct OutputGuard {
  OutputFile file;
  ~OutputGuard() {
    if (file.stream != nullptr) discard_output(file);
  }
};

int run_bumpshot(int argc, const char* const* argv) {
  Action action = Action::kCapture;
  CaptureRequest request{};
  std::string error;
  if (!parse_request(argc, argv, action, request, error)) return fail(error);
  if (action == Action::kHelp) return print_text(kUsage, "help");
  if (action == Action::kVersion) return print_text(std::string("bumpshot ") + BUMPFX_VERSION + "\n", "version");
  // Opened before the program starts and before any file exists, so a missing plugin costs nothing.
  const EncoderPlugin* encoders = nullptr;
  if (needs_encoder_plugin(request.format)) {
    encoders = load_encoder_plugin(error);
    if (encoders == nullptr && error == kOutOfMemoryReason) return fail_out_of_memory();
    if (encoders == nullptr)
      return fail("cannot write " + quoted(request.output) + ": its encoder is missing: " + error);
  }
  try {
    // The program's own start-up checks (the unit, the maps) come before any file exists; their
    // message reaches a closed pipe as an error, not as a death.
    const BrokenPipeIsAnError pipes;
    start_effect(*request.program);
  } catch (const memory_host::Terminated& ended) {
    return ended.code;  // the program has said why on standard output, as it does on screen
  }
  OutputGuard output;
  if (!open_output(request.output, output.file, error)) return fail(error);
  if (!check_free_space(request, output.file, error)) {
    discard_output(output.file);
    return fail(error);
  }
  if (standard_error_is_terminal()) {
    const std::string estimate = size_estimate_line(request);
    if (!estimate.empty()) note(estimate);
  }
  errno = 0;
  std::string reason;
  const bool encoded = capture(request, output.file, encoders, reason);
  if (!encoded) {
    const int error_number = errno != 0 ? errno : EIO;
    discard_output(output.file);
    if ((error_number == ENOMEM && reason.empty()) || reason == kOutOfMemoryReason) return fail_out_of_memory();
    if (!reason.empty()) return fail("cannot write " + quoted(request.output) + ": " + reason);
    return fail("cannot write " + quoted(request.output) + ": " + std::strerror(error_number));
  }
  if (!commit_output(output.file, error)) return fail(error);
  return 0;
}

}  // namespace

int bumpshot_main(int argc, const char* const* argv) {
  return run_reporting_exhausted_memory(run_bumpshot, argc, argv);
}
