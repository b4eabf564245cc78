// bumpshot, the off-screen capture of the effects: runs a program's own build and frame steps
// on the memory host and writes the frames it asks for as PGM, PNG, looping GIF, lossless WebP
// animation or H.264/VP9 video. main() hands it the command line; tests call it in-process where
// they replace the map allocator.
#pragma once

// Returns the process's exit code: 0 written, 2 bad input or an output that cannot be written,
// and the program's own codes for its start-up failures (203 no map memory, 255 no FPU).
int bumpshot_main(int argc, const char* const* argv);
