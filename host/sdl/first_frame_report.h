// The start-up benchmark's hook (bench/startup_bench.py): with BUMPFX_REPORT_FIRST_FRAME set, the
// steady clock's reading when frame 0 is on screen goes to standard error. sdl_host.cpp asks at
// set_graphics_mode and reports after the first present.
#pragma once

// Whether the variable is set.
bool first_frame_report_asked();

// "frame 0 presented at SECONDS s on the steady clock".
void report_first_frame();
