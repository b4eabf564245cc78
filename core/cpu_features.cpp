/*
 * Answers through the compiler's processor check, compiled in only on x86-64.
 */
#include "cpu_features.h"

#include "compat.h"

bool cpu_has_avx2() {
#if BUMPFX_X86_64
  return BUMPFX_CPU_SUPPORTS_AVX2();
#else
  return false;
#endif
}
