#include "system/code_offset.h"

// A WebAssembly module's code lives outside its memory: there is no load address.
bool executable_code_offset(const void*, std::uint32_t&) { return false; }
