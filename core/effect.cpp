#include "effect.h"

#include <cstring>

#include "compat.h"
#include "display_port.h"
#include "light_spot.h"

namespace {

// Four upper-case hexadecimal digits of `value` at `text`.
void put_hex16(char* text, std::uint32_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xFu];
}

[[noreturn]] void report_map_failure(const void* return_address) {
  std::uint32_t location = 0;
  if (!code_offset(return_address, location)) location = 0;  // no load address to count from
  char line[] = "Runtime error 203 at SSSS:OOOO.\r\n";
  put_hex16(line + 21, location >> 16);
  put_hex16(line + 26, location & 0xFFFFu);
  write_standard_output(line);
  exit_process(203);
}

}  // namespace

BUMPFX_NOINLINE std::uint8_t* obtain_map_bytes() {
  void* map = allocate_map(kMapBytes);
  if (map == nullptr) report_map_failure(BUMPFX_RETURN_ADDRESS());
  std::memset(map, 0, kMapBytes);  // no byte of a map is ever left undefined
  return static_cast<std::uint8_t*>(map);
}

void require_coprocessor() {
  const char* declared = environment_variable("87");
  // Without the variable the unit is probed; every processor the programs build for has one.
  const bool present = declared == nullptr || declared[0] == 'Y' || declared[0] == 'y';
  if (present) return;
  write_standard_output("Numeric co-processor required\r\n");
  exit_process(255);
}

void start_effect(const EffectProgram& program) {
  require_coprocessor();
  program.build();
  set_graphics_mode(program.name);
  load_ramp();
  program.reset_angles();
}

bool step_effect(const EffectProgram& program) {
  if (read_keyboard_port() == kEscapeDown || quit_requested()) return false;
  program.frame(frame_buffer());
  present_frame();
  return true;
}

void finish_effect() {
  set_text_mode();
  exit_process(0);
}

void run_effect(const EffectProgram& program, int argument_count, char** arguments) {
  read_command_line(argument_count, arguments);
  start_effect(program);
  while (step_effect(program)) {
  }
  finish_effect();
}
