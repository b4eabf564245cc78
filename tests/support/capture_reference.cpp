/*
 * Builds the expected pixels and colours that captured files are compared with. Frames come from
 * running the named program on the memory host as palette indices, and expected_colour turns an
 * index into a colour for both the frame and the scaled forms.
 */
#include "tests/support/capture_reference.h"

#include <cstring>
#include <stdexcept>

#include "core/display_port.h"
#include "core/light_spot.h"
#include "host/memory/memory_host.h"
#include "picture/sized_picture.h"
#include "tests/support/effect_harness.h"
#include "tools/capture/capture_core.h"

const EffectProgram& program_named(const std::string& name) {
  const EffectProgram* program = find_program(name);
  if (program == nullptr) throw std::invalid_argument(name);
  return *program;
}

std::vector<Frame> reference_frames(const std::string& name, long first, long last) {
  const EffectProgram& program = program_named(name);
  start_in_memory(program);
  draw_frame(program, first);
  std::vector<Frame> frames;
  // For 2 to 4, draw_frame has already drawn frame 2, and each further call draws the next. The
  // loop ends only on equality, so last must not be below first.
  for (long frame = first;; ++frame) {
    frames.emplace_back(memory_host::screen(), memory_host::screen() + kScreenPixels);
    if (frame == last) break;
    program.frame(frame_buffer());
  }
  return frames;
}

Rgb expected_colour(int index) {
  if (index >= kRampEntries) return {0, 0, 0};
  const RampColour c = ramp_colour(index);
  // Repeating the top two bits at the bottom makes the 6-bit range fill 0 to 255: 63 gives 252 | 3
  // = 255, and 32 gives 128 | 2 = 130.
  const auto widen = [](int v) { return (v << 2) | (v >> 4); };
  return {widen(c.red), widen(c.green), widen(c.blue)};
}

Frame tall_reference(const Frame& frame) {
  Frame tall;
  // Row 0 fills tall rows 0 and 1, row 4 lands on 5, and row 5 on 6 and 7.
  for (std::size_t row = 0; row < 200; ++row) {
    for (int copies = row % 5 == 0 ? 2 : 1; copies > 0; --copies)
      tall.insert(tall.end(), frame.begin() + row * 320, frame.begin() + (row + 1) * 320);
  }
  return tall;
}

std::vector<Rgb> frame_colours(const Frame& frame) {
  std::vector<Rgb> colours;
  for (const std::uint8_t index : frame) colours.push_back(expected_colour(index));
  return colours;
}

std::vector<std::uint8_t> scaled_reference(const Frame& frame, int width, int height) {
  Palette8 palette{};
  for (int i = 0; i < 256; ++i) {
    const Rgb c = expected_colour(i);
    for (int k = 0; k < 3; ++k) palette[3 * i + k] = static_cast<std::uint8_t>(c[k]);
  }
  ScaledPicture scaled;
  prepare_scaled_picture(scaled, width, height, palette);
  FrameBuffer screen;
  std::memcpy(screen, frame.data(), kScreenPixels);
  scale_frame(scaled, screen);
  return scaled.rgba;
}
