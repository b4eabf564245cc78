// What the processor running the program can do, asked once by the renderers' dispatchers
// (render_sweep, render_linear) and by the tests and benchmarks that time or check each twin.
#pragma once

// True when this processor and its operating system run AVX2 code; false off x86-64.
bool cpu_has_avx2();
