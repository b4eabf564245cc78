// The program a core runs: each core library is one program's, and its one generated source
// (core_program.cpp.in, made for each program by this folder's CMakeLists.txt) names it.
#pragma once

#include "core/effect.h"

const EffectProgram& core_program();
