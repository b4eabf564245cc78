// The Windows host's texts to a console: a program of the Windows subsystem has no console of its
// own, so its standard output and error are the handles it was given, else the console of the
// process that started it. The port's write_standard_output and the failures at start use these.
#pragma once

#include <windows.h>

// Writes `text` as it is (it carries its own "\r\n") to STD_OUTPUT_HANDLE or STD_ERROR_HANDLE,
// or nowhere when there is no such handle and no console to attach to.
void write_console(DWORD which, const char* text);

// "PROGRAM: cannot open a window: REASON" on standard error, REASON formatted as printf does
// (a failed call's reason ends in its GetLastError, "(error N)"), then exit code 1.
[[noreturn]] __attribute__((format(gnu_printf, 2, 3))) void fail_to_open(const char* program, const char* reason,
                                                                         ...);
