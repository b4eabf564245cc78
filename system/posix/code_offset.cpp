#include "system/code_offset.h"

#include <cstdint>

// The executable's first byte, placed by the ELF linkers; its address is the load address.
extern "C" const char __executable_start[];

bool executable_code_offset(const void* address, std::uint32_t& offset) {
  offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(__executable_start));
  return true;
}
