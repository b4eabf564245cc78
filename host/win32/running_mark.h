// While a program or screensaver runs it holds a named mutex, so the installer and the uninstaller
// can tell it is running and ask for it to be closed before they replace or remove its file.
// win32_host.cpp takes it once, first thing in set_graphics_mode; the process's end lets it go.
#pragma once

// Takes the mutex `Global\bumpfx.<program>.exe` (`.scr` when started from a .scr file): in the
// global namespace, so a saver running in another session counts too. A failure is ignored: the
// mark only lets others ask, the program runs the same without it.
void mark_running(const char* program);
