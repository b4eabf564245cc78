// Code addresses as offsets from the start of the executable, which do not move with the address
// space from one run to the next. The hosts' code_offset (core/display_port.h) answers with this;
// one implementation per platform: posix/ (ELF executables), windows/ (the module's base address),
// none/ (no load address, WebAssembly).
#pragma once

#include <cstdint>

// Stores the offset of `address` from the executable's first byte in `offset` and returns true;
// returns false where there is no load address to count from.
bool executable_code_offset(const void* address, std::uint32_t& offset);
