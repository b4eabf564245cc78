#include "system/quit_signals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t quit_signalled = 0;

extern "C" void request_quit(int number) {
  if (quit_signalled == 0) quit_signalled = number;
}

}  // namespace

void catch_quit_signals() {
  struct sigaction action {};
  action.sa_handler = request_quit;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // SIGHUP is a closing terminal's: the effect ends at its next frame, whatever it was writing done.
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the parent ignores stays ignored: a shell without job control starts background
    // programs with SIGINT ignored, so that the terminal's Ctrl+C does not reach them.
    struct sigaction inherited {};
    if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

bool quit_signal_received() { return quit_signalled != 0; }

int quit_signal_number() { return quit_signalled; }
