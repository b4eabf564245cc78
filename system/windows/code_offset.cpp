#include "system/code_offset.h"

#include <windows.h>

#include <cstdint>

// A module's handle is its load address: the image's first byte, as __executable_start is on ELF.
bool executable_code_offset(const void* address, std::uint32_t& offset) {
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) - base);
  return true;
}
