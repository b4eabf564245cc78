// The capture core: a program found by name, run on the memory host and stepped to the frame
// asked for, then the frame written as the raw light values. No encoder and no terminal, so it
// builds in every tree: bumpshot writes its files from it, and the Windows frame writer its
// frames under Wine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

#include "core/effect.h"
#include "core/screen_map.h"

// The program (of programs/program_table.h) called `name` (exactly, in lower case), or nullptr.
const EffectProgram* find_program(std::string_view name);

// Skips the next `frames` frames of a started program: only the light moves. `progress` (may be
// empty) hears how many are done every few tens of thousands, since a skip takes nanoseconds.
void skip_frames(const EffectProgram& program, std::uint64_t frames,
                 const std::function<void(std::uint64_t done)>& progress = {});

// Binary P5, 320x200, maxval 255: the frame's bytes as grey levels. False when the stream fails.
bool write_pgm(std::FILE* stream, const FrameBuffer& frame);
