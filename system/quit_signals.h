// The requests to end a process that come from outside its window (on POSIX, SIGINT, SIGTERM and
// SIGHUP): caught, so that the desktop host ends the effect at its next frame, as Esc does,
// instead of the process dying mid-frame or mid-file. One implementation per platform: posix/,
// and windows/ (the console's Ctrl-C, Ctrl-Break and close, through a console control handler).
#pragma once

// Called by the desktop host before main, so no request can come before the catch. A signal that
// the process inherited as ignored is left ignored.
void catch_quit_signals();

// True once a request has arrived. Safe to call at every frame.
bool quit_signal_received();

// The number of the signal that asked first (SIGINT, SIGTERM or SIGHUP), 0 while none has; always 0 on
// Windows, whose requests are no signals.
int quit_signal_number();
