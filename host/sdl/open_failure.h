// Why the desktop host shows nothing, said in one line before the process ends: the window or
// its drawing could not be made, or the video driver or display cannot show a window. The
// opening (window_open.cpp) and the choice of presenter (presenter.cpp) call these.
#pragma once

// "PROGRAM: cannot open a window: REASON" on standard error, then exit_process(1).
[[noreturn]] __attribute__((format(printf, 2, 3))) void fail_to_open(const char* program, const char* reason, ...);

// Ends the process naming why nothing can be shown: the driver asked for, or the display.
[[noreturn]] void fail_to_show(const char* program);
