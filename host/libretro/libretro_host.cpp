// The frontends' host of the display port: each program becomes a libretro core, a shared
// library a frontend (RetroArch among them) loads and calls once a frame. The frontend owns the
// window, the pace and the loop: retro_run draws one frame with step_effect and hands it over as
// 320x200 XRGB8888 pixels through the DAC palette, with the frame's share of silence; the
// frontend's keyboard callback feeds the keyboard data port; the variable 87 is a core option.
// The end of the effect (Esc) and a failed start become a shutdown request to the frontend
// instead of the end of its process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/display_port.h"
#include "core/effect.h"
#include "host/libretro/audio_pace.h"
#include "host/libretro/core_program.h"
#include "host/libretro/frontend_keys.h"
#include "host/libretro/libretro_api.h"
#include "picture/palette_dac.h"
#include "picture/refresh_rate.h"

// The linkers' symbol for this module's first byte, its load address: the ELF header of the
// shared library, or the image base of the DLL.
#if defined(_WIN32)
extern "C" const char __ImageBase[];
#define BUMPFX_MODULE_START __ImageBase
#else
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));
#define BUMPFX_MODULE_START __ehdr_start
#endif

namespace {

// Thrown by exit_process: the effect is over, the frontend's process is not.
struct EffectEnded {
  int code;
};

constexpr const char* kCoprocessorOption = "bumpfx_87";
// The choices of the variable 87: unset (the unit probed), present, absent.
constexpr retro_variable kOptions[] = {
    {kCoprocessorOption, "Numeric co-processor (the variable 87, read at each start); unset|Y|N"},
    {nullptr, nullptr},
};
constexpr unsigned kMessageFrames = 3 * 70;  // about three seconds at the effect's rate

retro_environment_t environment = nullptr;
retro_video_refresh_t video_refresh = nullptr;
retro_audio_sample_batch_t audio_batch = nullptr;
retro_input_poll_t input_poll = nullptr;
retro_log_printf_t frontend_log = nullptr;

FrameBuffer screen;
PaletteDac dac;
std::uint32_t colours[256];           // the palette widened to 8 bits, as 0x00RRGGBB
std::uint32_t pixels[kScreenPixels];  // the last frame shown, through the colour table
std::uint8_t keyboard_port = 0;
AudioPace audio_pace;
const std::int16_t silence[2 * kMostAudioFramesPerFrame] = {};
bool frame_shown = false;  // during retro_run: present_frame has shown one
std::string output_line;   // standard output up to its line's end

enum class Run { kNone, kRunning, kEnded };
Run run = Run::kNone;
std::uint64_t frames_drawn = 0;  // since the effect's start

// A saved state: a tag, the frames drawn since the start (little-endian), the keyboard port and
// whether the effect is over. Every frame follows from its number alone, so that is all of it.
constexpr unsigned char kStateTag[4] = {'b', 'f', 'x', '1'};
constexpr std::size_t kStateBytes = sizeof kStateTag + 8 + 1 + 1;
// The light is stepped to a saved frame one frame at a time (about 10 ns each), so a state past
// 2^32 frames (nearly two years of running) is refused rather than restored for minutes.
constexpr std::uint64_t kMostSavedFrames = std::uint64_t{1} << 32;

// The maps of the first start, handed out again in the same order at every later one (a reset,
// content loaded again), so the heap does not grow with restarts; freed by retro_deinit.
std::vector<void*> maps;
std::size_t next_map = 0;

void log_line(retro_log_level level, const char* text) {
  if (frontend_log != nullptr) {
    frontend_log(level, "[%s] %s\n", core_program().name, text);
  } else {
    std::fprintf(stderr, "[%s] %s\n", core_program().name, text);
  }
}

// The last frame and its audio to the frontend: once every retro_run.
void show_frame() {
  if (video_refresh != nullptr)
    video_refresh(pixels, kScreenWidth, kScreenHeight, kScreenWidth * sizeof pixels[0]);
  const int audio_frames = next_audio_frames(audio_pace);
  if (audio_batch != nullptr) audio_batch(silence, static_cast<std::size_t>(audio_frames));
  frame_shown = true;
}

// The effect is over (Esc, or a failure before frame 0): said in the log, the last frame kept.
void note_end(int code) {
  run = Run::kEnded;
  char line[64];
  std::snprintf(line, sizeof line, "the effect ended with exit code %d", code);
  log_line(code == 0 ? RETRO_LOG_INFO : RETRO_LOG_ERROR, line);
}

void request_shutdown() {
  if (environment != nullptr) environment(kRetroEnvironmentShutdown, nullptr);
}

// Everything before frame 0, as the programs do it; false, with the reason shown and logged,
// when the program ends before its first frame.
bool begin_effect() {
  next_map = 0;
  frames_drawn = 0;
  audio_pace = AudioPace{};
  try {
    start_effect(core_program());
    run = Run::kRunning;
    return true;
  } catch (const EffectEnded& ended) {
    note_end(ended.code);
    return false;
  }
}

void on_key(bool down, unsigned keycode, std::uint32_t, std::uint16_t) {
  const std::uint8_t byte = port_byte_of_retro_key(keycode, down);
  if (byte != 0) keyboard_port = byte;
}

}  // namespace

// The display port.

// A frontend starts a core with no command line.
void read_command_line(int, char**) {}

// The maps of the first start, again at every later one; from the heap the first time.
void* allocate_map(std::size_t bytes) {
  if (next_map == maps.size()) {
    void* map = std::malloc(bytes);
    if (map == nullptr) return nullptr;
    maps.push_back(map);
  }
  return maps[next_map++];
}

void set_graphics_mode(const char*) {
  std::memset(screen, 0, sizeof screen);
  reset_dac(dac);
  std::memset(colours, 0, sizeof colours);
  std::memset(pixels, 0, sizeof pixels);
  keyboard_port = 0;
}

void palette_begin(std::uint8_t index) { dac_begin(dac, index); }

void palette_write(std::uint8_t value) {
  dac_write_colour(dac, value, [](int entry, Colour8 colour) {
    colours[entry] = std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
  });
}

FrameBuffer& frame_buffer() { return screen; }

// The frontend paces the frames; this only hands the finished one over.
void present_frame() {
  for (int p = 0; p < kScreenPixels; ++p) pixels[p] = colours[screen[p]];
  ++frames_drawn;
  show_frame();
}

void set_text_mode() {}

// The frontend delivers key events while it polls its input, at the top of retro_run.
std::uint8_t read_keyboard_port() { return keyboard_port; }

// The frontend ends a core by unloading it, never mid-frame.
bool quit_requested() { return false; }

// The core's environment is its options: "87" is the co-processor option, unset by default.
const char* environment_variable(const char* name) {
  if (std::strcmp(name, "87") != 0 || environment == nullptr) return nullptr;
  retro_variable variable{kCoprocessorOption, nullptr};
  if (!environment(kRetroEnvironmentGetVariable, &variable) || variable.value == nullptr ||
      std::strcmp(variable.value, "unset") == 0) {
    return nullptr;
  }
  return variable.value;
}

// A program's standard output (its start-up failures) goes to the frontend's log and screen,
// one line at a time.
void write_standard_output(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\r') continue;
    if (*c != '\n') {
      output_line += *c;
      continue;
    }
    log_line(RETRO_LOG_ERROR, output_line.c_str());
    const retro_message message{output_line.c_str(), kMessageFrames};
    if (environment != nullptr) environment(kRetroEnvironmentSetMessage, const_cast<retro_message*>(&message));
    output_line.clear();
  }
}

// Counted from the core library's first byte: the frontend's executable is not ours.
bool code_offset(const void* code_address, std::uint32_t& offset) {
  offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code_address) -
                                      reinterpret_cast<std::uintptr_t>(BUMPFX_MODULE_START));
  return true;
}

void exit_process(int code) { throw EffectEnded{code}; }

// The entry points.

void retro_set_environment(retro_environment_t callback) {
  environment = callback;
  bool no_game = true;
  environment(kRetroEnvironmentSetSupportNoGame, &no_game);
  environment(kRetroEnvironmentSetVariables, const_cast<retro_variable*>(kOptions));
}

void retro_set_video_refresh(retro_video_refresh_t callback) { video_refresh = callback; }
void retro_set_audio_sample(retro_audio_sample_t) {}
void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) { audio_batch = callback; }
void retro_set_input_poll(retro_input_poll_t callback) { input_poll = callback; }
void retro_set_input_state(retro_input_state_t) {}

void retro_init() {
  retro_log_callback logging{nullptr};
  if (environment != nullptr && environment(kRetroEnvironmentGetLogInterface, &logging))
    frontend_log = logging.log;
}

void retro_deinit() {
  for (void* map : maps) std::free(map);
  maps.clear();
  frontend_log = nullptr;
}

unsigned retro_api_version() { return kRetroApiVersion; }

void retro_get_system_info(retro_system_info* info) {
  *info = retro_system_info{};
  info->library_name = core_program().name;
  info->library_version = BUMPFX_VERSION;
  info->valid_extensions = "";
  info->need_fullpath = false;
  info->block_extract = false;
}

void retro_get_system_av_info(retro_system_av_info* info) {
  *info = retro_system_av_info{};
  info->geometry = {kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight, 4.0f / 3.0f};
  info->timing.fps = static_cast<double>(kDotClockHz) / static_cast<double>(kDotClocksPerRefresh);
  info->timing.sample_rate = static_cast<double>(kAudioRate);
}

void retro_set_controller_port_device(unsigned, unsigned) {}

// The frontend's restart: the effect from frame 0, built again.
void retro_reset() {
  if (run != Run::kNone && !begin_effect()) request_shutdown();
}

void retro_run() {
  frame_shown = false;
  if (input_poll != nullptr) input_poll();
  if (run == Run::kRunning) {
    try {
      if (!step_effect(core_program())) finish_effect();
    } catch (const EffectEnded& ended) {
      note_end(ended.code);
      request_shutdown();
    }
  }
  if (!frame_shown) show_frame();  // the frontend expects a frame from every run
}

std::size_t retro_serialize_size() { return kStateBytes; }

bool retro_serialize(void* data, std::size_t size) {
  if (run == Run::kNone || size < kStateBytes) return false;
  auto* bytes = static_cast<unsigned char*>(data);
  std::memcpy(bytes, kStateTag, sizeof kStateTag);
  for (int i = 0; i < 8; ++i) bytes[sizeof kStateTag + i] = static_cast<unsigned char>(frames_drawn >> (8 * i));
  bytes[sizeof kStateTag + 8] = keyboard_port;
  bytes[sizeof kStateTag + 9] = run == Run::kEnded;
  return true;
}

// The effect started again and stepped to the saved frame, which is drawn again for the frontend
// to show until its next run. False, with the effect left as it was, for anything but a state
// this core saved; false too when the effect cannot start again (the option 87 now N).
bool retro_unserialize(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (run == Run::kNone || size < kStateBytes || std::memcmp(bytes, kStateTag, sizeof kStateTag) != 0 ||
      bytes[sizeof kStateTag + 9] > 1) {
    return false;
  }
  std::uint64_t frames = 0;
  for (int i = 0; i < 8; ++i) frames |= std::uint64_t{bytes[sizeof kStateTag + i]} << (8 * i);
  if (frames > kMostSavedFrames) return false;
  if (!begin_effect()) return false;
  const EffectProgram& program = core_program();
  if (frames > 0) {
    for (std::uint64_t i = 1; i < frames; ++i) program.skip_frame();
    program.frame(screen);
    for (int p = 0; p < kScreenPixels; ++p) pixels[p] = colours[screen[p]];
  }
  frames_drawn = frames;
  keyboard_port = bytes[sizeof kStateTag + 8];
  if (bytes[sizeof kStateTag + 9] != 0) run = Run::kEnded;
  return true;
}

void retro_cheat_reset() {}
void retro_cheat_set(unsigned, bool, const char*) {}

bool retro_load_game(const retro_game_info*) {
  if (environment == nullptr) return false;
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  if (!environment(kRetroEnvironmentSetPixelFormat, &format)) {
    log_line(RETRO_LOG_ERROR, "the frontend cannot show XRGB8888 frames");
    return false;
  }
  retro_keyboard_callback keyboard{on_key};
  environment(kRetroEnvironmentSetKeyboardCallback, &keyboard);
  return begin_effect();
}

bool retro_load_game_special(unsigned, const retro_game_info*, std::size_t) { return false; }

void retro_unload_game() { run = Run::kNone; }

unsigned retro_get_region() { return kRetroRegionNtsc; }
void* retro_get_memory_data(unsigned) { return nullptr; }
std::size_t retro_get_memory_size(unsigned) { return 0; }
