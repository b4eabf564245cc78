// Loaded with LD_PRELOAD into a program under test: request number N for one map's worth of bytes
// (64001) fails as an exhausted heap would, N taken from BUMPFX_FAIL_MAP_REQUEST. Every other
// request goes straight to the C library's allocator.
#include <stddef.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);

static int map_requests = 0;

void* malloc(size_t size) {
  if (size == 64001) {
    const char* fail_at = getenv("BUMPFX_FAIL_MAP_REQUEST");  // getenv does not allocate
    ++map_requests;
    if (fail_at != NULL && map_requests == atoi(fail_at)) return NULL;
  }
  return __libc_malloc(size);
}
