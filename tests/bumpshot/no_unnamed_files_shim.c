// Loaded with LD_PRELOAD into bumpshot under test: asking for an unnamed file fails as it does on
// a file system without them (EOPNOTSUPP), so the named temporary is the way that gets tested.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

typedef int (*OpenFunction)(const char*, int, ...);

static int forward(const char* symbol, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  OpenFunction real;
  void* found = dlsym(RTLD_NEXT, symbol);
  memcpy(&real, &found, sizeof real);  // POSIX guarantees the cast; ISO C only allows the copy
  return real(path, flags, mode);
}

static mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return forward("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return forward("open64", path, flags, mode);
}
