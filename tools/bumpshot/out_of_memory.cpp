#include "tools/bumpshot/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "system/atomic_file.h"
#include "system/broken_pipe.h"
#include "tools/bumpshot/library_output.h"
#include "tools/bumpshot/messages.h"

namespace {

// The runtime ends the process this way when even an exception cannot be allocated, which is
// how exhausted memory shows at its worst: still one line, exit 2 and no file.
[[noreturn]] void end_without_memory() {
  abandon_output_now();
  restore_standard_error_now();
  bool out_of_memory = true;
  if (const std::exception_ptr pending = std::current_exception()) {
    try {
      std::rethrow_exception(pending);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      out_of_memory = false;
    }
  }
  constexpr char kOutOfMemory[] = "bumpshot: out of memory\n";
  constexpr char kInternal[] = "bumpshot: internal error (an exception nothing caught)\n";
  const BrokenPipeIsAnError pipes;
  std::fputs(out_of_memory ? kOutOfMemory : kInternal, stderr);
  std::fflush(stderr);
  std::_Exit(2);
}

}  // namespace

int run_reporting_exhausted_memory(int (*run)(int argc, const char* const* argv), int argc,
                                   const char* const* argv) {
  const std::terminate_handler previous = std::set_terminate(end_without_memory);
  int code = 2;
  try {
    code = run(argc, argv);
  } catch (const std::bad_alloc&) {
    code = fail_out_of_memory();  // the output, if any, has been removed on the way out
  } catch (const std::system_error& error) {
    // A thread that cannot be started under a memory limit is memory that has run out too.
    if (error.code() != std::errc::resource_unavailable_try_again) throw;
    code = fail_out_of_memory();
  }
  std::set_terminate(previous);
  return code;
}
