#include "system/quit_signals.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> quit_asked{false};

// Runs on a thread of its own. Ctrl-C and Ctrl-Break only ask; for a closing console, a logoff or
// a shutdown Windows ends the process as soon as this returns, so it waits here while the frame
// loop finishes and exits with 0 (ExitProcess ends this thread with the rest).
BOOL WINAPI console_control(DWORD event) {
  quit_asked = true;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(4000);
  return TRUE;
}

}  // namespace

void catch_quit_signals() {
  // A program of the Windows subsystem has no console of its own; started from one, it listens to
  // that one's Ctrl-C and close.
  if (GetConsoleWindow() == nullptr) AttachConsole(ATTACH_PARENT_PROCESS);
  SetConsoleCtrlHandler(console_control, TRUE);
}

bool quit_signal_received() { return quit_asked; }

int quit_signal_number() { return 0; }
