/*
 * Turns SIGINT and SIGTERM into a flag that the program polls, so it can leave at a point of its
 * own choosing.
 */
#include "host/system/quit_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t quit_signalled = 0;

extern "C" void request_quit(int) { quit_signalled = 1; }

}  // namespace

void catch_quit_signals() {
  struct sigaction action {};
  action.sa_handler = request_quit;
  // Lets interrupted system calls that can be restarted resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool quit_signal_received() { return quit_signalled != 0; }
