// Exhausted memory as bumpshot reports it: one line, exit code 2 and no file, whether it shows as
// a failed allocation, a thread that cannot be started, or an exception that cannot be made.
#pragma once

// Runs `run(argc, argv)` and returns its exit code, or 2 after "bumpshot: out of memory" when
// memory ran out on the way; the output, if any, is removed as the stack unwinds, or at once
// where the runtime would otherwise abort.
int run_reporting_exhausted_memory(int (*run)(int argc, const char* const* argv), int argc,
                                   const char* const* argv);
