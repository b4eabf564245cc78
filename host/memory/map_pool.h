// Map requests served from a fixed pool of buffers, reused from its start after every reset, so
// that one process (a test binary, a benchmark) can build programs many times without the heap
// growing, and so that a chosen request can fail as an exhausted heap would.
#pragma once

#include "core/effect.h"

// Serves the next map requests from the pool's start; request number `fail_at` (1 is the first
// after the reset, 0 for none) fails. The pool holds four maps, the most a program asks for.
void reset_map_pool(int fail_at = 0);

// Map requests since the last reset, the failing one included.
int map_requests();

// Builds `program` into the memory host's graphics mode with the ramp loaded, ready for frame 0:
// the memory host reset, the pool reset, then the program's own start-up.
void start_in_memory(const EffectProgram& program);
