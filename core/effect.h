// The life every program shares. A program's main hands its steps and its arguments to
// run_effect, which gives the host the command line, checks for the floating-point unit, lets
// the program build its maps, switches the display, runs the frame loop until Esc (or the
// desktop asks the program to quit) and exits. A host whose frontend calls it once a frame calls
// start_effect, then step_effect each frame, and finish_effect when a step says the effect is
// over. bumpshot and the tests run the same steps on the memory host.
#pragma once

#include <cstdint>

#include "screen_map.h"

// The steps a program supplies, called in the order below.
struct EffectProgram {
  const char* name;
  void (*build)();                     // obtain and fill the maps while the display is untouched
  void (*reset_angles)();              // every angle accumulator of the program to 0
  void (*frame)(FrameBuffer& screen);  // this frame's light, advance the angles, draw the screen
  void (*skip_frame)();                // advance the light path as frame does, drawing nothing
};

// A map buffer of 64001 zero bytes from the host (allocate_map), held until the process ends.
// When there is none it writes "Runtime error 203 at SSSS:OOOO." to standard output and exits
// with 203; the location is the code address just after the failing request, counted from the
// executable's load address and split into its upper and lower 16 bits (0000:0000 where the host
// has no load address). Out of line, so that its return address lies in the caller.
std::uint8_t* obtain_map_bytes();

// obtain_map_bytes, seen as the map type the program asks for.
template <typename Map>
Map& obtain_map() {
  static_assert(sizeof(Map) == kMapBytes, "maps are 64001 bytes");
  return *reinterpret_cast<Map*>(obtain_map_bytes());
}

// Ends the process with "Numeric co-processor required" and 255 when the environment variable
// "87" says the unit is absent (any value not starting with Y or y); unset, the unit is probed.
void require_coprocessor();

// The Esc key going down: the only byte of the keyboard port that ends an effect.
constexpr std::uint8_t kEscapeDown = 0x01;

// Everything before the frame loop: coprocessor check, build, graphics mode, ramp, angles to 0.
// Called by run_effect, and by bumpshot and the tests to start a program off-screen.
void start_effect(const EffectProgram& program);

// One frame of a started effect: false, drawing nothing, when the keyboard port holds Esc down or
// a quit was requested; otherwise the program's frame drawn and presented, and true. Called by
// run_effect's loop, and once a frame by a host whose frontend owns the loop.
bool step_effect(const EffectProgram& program);

// The end of an effect whose step said it is over: text mode, exit 0.
[[noreturn]] void finish_effect();

// The whole run of a program's main, given main's arguments: the host reads the command line,
// then start_effect, step_effect until it says the effect is over, and finish_effect.
[[noreturn]] void run_effect(const EffectProgram& program, int argument_count, char** arguments);
