// What an X error or a lost X connection does to the desktop program: instead of Xlib's own
// screenful (or its "XIO: fatal IO error" lines), one line on standard error and exit code 1;
// and nothing at all for an error that comes of a screensaver's window having gone, which is
// that screensaver's way of saying stop (foreign_window.h). window_open.cpp installs the
// handlers before SDL's video starts; they serve every X connection of the process.
#pragma once

// Replaces the process's X error and IO error handlers; `program` names the messages.
void catch_x_errors(const char* program);
