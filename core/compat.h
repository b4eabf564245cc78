// The few compiler features the core needs beyond standard C++, behind plain names, so the same
// core builds with GCC, Clang and MinGW-w64 and a new compiler means one new branch here. Nothing
// else under core/ spells an attribute, a builtin or a platform macro.
#pragma once

#if !defined(__GNUC__)
#error "bumpfx needs a GCC-compatible compiler (GCC, Clang or MinGW-w64)"
#endif

// Keeps a function out of line, so that its return address is a real call site in its caller.
#define BUMPFX_NOINLINE __attribute__((noinline))

// Inlined even where the optimiser would not, for the vector helpers of the renderers' inner loops.
#define BUMPFX_ALWAYS_INLINE __attribute__((always_inline)) inline

// The address the current function returns to: the instruction just after its call. A
// WebAssembly function has no address in memory, and its host reports no code offset anyway.
#if defined(__EMSCRIPTEN__)
#define BUMPFX_RETURN_ADDRESS() nullptr
#else
#define BUMPFX_RETURN_ADDRESS() __builtin_return_address(0)
#endif

#if defined(__x86_64__)
// The renderers carry SSE2 and AVX2 twins on x86-64 (SSE2 is part of every x86-64 processor).
#define BUMPFX_X86_64 1
// Compiles one function for AVX2, whatever the rest of the file is compiled for.
#define BUMPFX_TARGET_AVX2 __attribute__((target("avx2")))
#define BUMPFX_CPU_SUPPORTS_AVX2() __builtin_cpu_supports("avx2")
#else
#define BUMPFX_X86_64 0
#endif

#if defined(__aarch64__)
// The renderers carry NEON twins on arm64 (NEON is part of every AArch64 processor).
#define BUMPFX_ARM64 1
#else
#define BUMPFX_ARM64 0
#endif
