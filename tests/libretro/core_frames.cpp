// A frontend of the least kind, for the Windows cores under Wine: loads a core's DLL, starts it
// without content, calls retro_run RUNS times (Esc going down in the poll of run ESC-RUN, if
// given) and writes the last frame it was handed as a binary PPM; prints how many frames it got
// and whether the core asked to shut down.
// usage: core_frames CORE RUNS OUTPUT.ppm [ESC-RUN]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/libretro/libretro_api.h"

namespace {

std::vector<std::uint32_t> frame;
long frames_shown = 0;
// Zero-based number of the retro_run call in progress: main raises it only after each call
// returns, so input_poll reads 0 during the first.
long runs = 0;
// The default -1 never equals runs, which counts up from 0, so without the fourth argument no key
// is sent.
long escape_run = -1;
bool shutdown_requested = false;
retro_keyboard_event_t keyboard = nullptr;

// Returning false tells the core that a command is unsupported; a request for an option's value
// ends there too, leaving the core to its own default.
bool environment(unsigned command, void* data) {
  switch (command) {
    case kRetroEnvironmentSetSupportNoGame:
    case kRetroEnvironmentSetVariables: return true;
    case kRetroEnvironmentSetPixelFormat:
      // Only the 32-bit format is accepted, because video_refresh reads four bytes a pixel.
      return *static_cast<const retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case kRetroEnvironmentSetKeyboardCallback:
      keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
      return true;
    case kRetroEnvironmentShutdown: shutdown_requested = true; return true;
    default: return false;
  }
}

// The pitch is in bytes, and 320 * 4 = 1280 means rows without padding, so one assign can copy all
// 64000 pixels. A null pointer, libretro's request to repeat the last frame, counts as an error
// here.
void video_refresh(const void* data, unsigned width, unsigned height, std::size_t pitch) {
  if (data == nullptr || width != 320 || height != 200 || pitch != 320 * 4) {
    std::fprintf(stderr, "core_frames: a frame of %ux%u, pitch %zu\n", width, height, pitch);
    std::exit(1);
  }
  const auto* pixels = static_cast<const std::uint32_t*>(data);
  // Copied rather than kept as a pointer, since main writes the picture after retro_deinit.
  frame.assign(pixels, pixels + 320 * 200);
  ++frames_shown;
}

// Reports all the audio as consumed and drops it.
std::size_t audio_batch(const std::int16_t*, std::size_t frames) { return frames; }

void input_poll() {
  // With ESC-RUN 5 the key goes down during the sixth retro_run; no key-up follows.
  if (runs == escape_run && keyboard != nullptr) keyboard(true, kRetroKeyEscape, 0, 0);
}

std::int16_t input_state(unsigned, unsigned, unsigned, unsigned) { return 0; }

// Function must match the export's real signature, as the cast checks nothing; a missing export
// ends the process.
template <typename Function>
Function entry(HMODULE core, const char* name) {
  auto address = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(core, name)));
  if (address == nullptr) {
    std::fprintf(stderr, "core_frames: the core has no %s\n", name);
    std::exit(1);
  }
  return address;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: core_frames CORE RUNS OUTPUT.ppm [ESC-RUN]\n");
    return 2;
  }
  HMODULE core = LoadLibraryA(argv[1]);
  if (core == nullptr) {
    std::fprintf(stderr, "core_frames: cannot load %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  const long wanted = std::atol(argv[2]);
  if (argc == 5) escape_run = std::atol(argv[4]);
  // The callbacks must be in place before retro_init and the calls after it, which may already use
  // them.
  entry<void (*)(retro_environment_t)>(core, "retro_set_environment")(environment);
  entry<void (*)(retro_video_refresh_t)>(core, "retro_set_video_refresh")(video_refresh);
  entry<void (*)(retro_audio_sample_batch_t)>(core, "retro_set_audio_sample_batch")(audio_batch);
  entry<void (*)(retro_input_poll_t)>(core, "retro_set_input_poll")(input_poll);
  entry<void (*)(retro_input_state_t)>(core, "retro_set_input_state")(input_state);
  entry<void (*)()>(core, "retro_init")();
  if (!entry<bool (*)(const retro_game_info*)>(core, "retro_load_game")(nullptr)) {
    std::fprintf(stderr, "core_frames: the core does not start\n");
    return 1;
  }
  auto retro_run = entry<void (*)()>(core, "retro_run");
  // A shutdown request does not end the loop, so frames shown also counts frames handed over after
  // Esc.
  for (; runs < wanted; ++runs) retro_run();
  entry<void (*)()>(core, "retro_unload_game")();
  entry<void (*)()>(core, "retro_deinit")();

  // Binary mode keeps Windows from expanding each 0x0A pixel byte to two bytes.
  std::FILE* output = std::fopen(argv[3], "wb");
  if (output == nullptr) return 1;
  std::fprintf(output, "P6\n320 200\n255\n");
  for (const std::uint32_t pixel : frame) {
    // A pixel is 0x00RRGGBB, so 0x00123456 is written as 12 34 56.
    const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                  static_cast<unsigned char>(pixel)};
    std::fwrite(rgb, 1, 3, output);
  }
  // Closing flushes the buffered bytes, so a failed write can first show up here.
  if (std::fclose(output) != 0) return 1;
  std::printf("frames shown: %ld, shutdown requested: %s\n", frames_shown, shutdown_requested ? "yes" : "no");
  return 0;
}
