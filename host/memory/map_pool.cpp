/*
 * Hands out static buffers in request order through the allocator hook; a reset only rewinds the
 * counter, so the same buffers are served again with whatever bytes they hold.
 */
#include "host/memory/map_pool.h"

#include <array>
#include <cstdint>

#include "host/memory/memory_host.h"

namespace {

constexpr int kPoolMaps = 4;
alignas(16) std::array<std::uint8_t, kMapBytes> pool[kPoolMaps];
int requests = 0;
int failing_request = 0;

void* pooled_map(std::size_t bytes) {
  ++requests;
  // The count is already at least 1 here, so a failing_request of 0 never matches.
  if (requests == failing_request || requests > kPoolMaps || bytes > kMapBytes) return nullptr;
  return pool[requests - 1].data();
}

}  // namespace

void reset_map_pool(int fail_at) {
  requests = 0;
  failing_request = fail_at;
  set_map_allocator(pooled_map);
}

int map_requests() { return requests; }

void start_in_memory(const EffectProgram& program) {
  memory_host::reset();
  reset_map_pool();
  start_effect(program);
}
