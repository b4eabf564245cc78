// The libretro interface as this core uses it, declared from the interface's public
// documentation: the entry points a frontend looks up in the core's shared library, the callbacks
// it hands over before the first frame, the environment commands and key codes the core sends or
// reads, and the structures they point to. Only what the core uses is declared here; every value
// is the interface's own, fixed by its version 1.
#pragma once

#include <cstddef>
#include <cstdint>

// The entry points are the library's only exports: C names, default visibility (a version script
// hides every other symbol of the ELF libraries), dllexport in a Windows DLL.
#if defined(_WIN32)
#define RETRO_API extern "C" __declspec(dllexport)
#else
#define RETRO_API extern "C" __attribute__((visibility("default")))
#endif

constexpr unsigned kRetroApiVersion = 1;

// Environment commands: `data` points to what the comment names.
constexpr unsigned kRetroEnvironmentSetMessage = 6;            // const retro_message*
constexpr unsigned kRetroEnvironmentShutdown = 7;              // nothing: the core asks to end
constexpr unsigned kRetroEnvironmentSetPixelFormat = 10;       // const retro_pixel_format*
constexpr unsigned kRetroEnvironmentSetKeyboardCallback = 12;  // const retro_keyboard_callback*
constexpr unsigned kRetroEnvironmentGetVariable = 15;          // retro_variable*, value filled in
constexpr unsigned kRetroEnvironmentSetVariables = 16;         // const retro_variable[], {0, 0} last
constexpr unsigned kRetroEnvironmentSetSupportNoGame = 18;     // const bool*: runs without content
constexpr unsigned kRetroEnvironmentGetLogInterface = 27;      // retro_log_callback*, filled in

enum retro_pixel_format : int {
  RETRO_PIXEL_FORMAT_0RGB1555 = 0,
  RETRO_PIXEL_FORMAT_XRGB8888 = 1,  // one uint32_t a pixel, 0x00RRGGBB in the machine's order
  RETRO_PIXEL_FORMAT_RGB565 = 2,
};

enum retro_log_level : int {
  RETRO_LOG_DEBUG = 0,
  RETRO_LOG_INFO = 1,
  RETRO_LOG_WARN = 2,
  RETRO_LOG_ERROR = 3,
};

constexpr unsigned kRetroRegionNtsc = 0;

struct retro_message {
  const char* msg;  // shown on the frontend's screen
  unsigned frames;  // for this many frames
};

// A core option: `key` names it; in SET_VARIABLES `value` is "Description; first|second|...",
// the first choice the default; GET_VARIABLE fills in `value` with the choice made.
struct retro_variable {
  const char* key;
  const char* value;
};

struct retro_game_geometry {
  unsigned base_width;
  unsigned base_height;
  unsigned max_width;
  unsigned max_height;
  float aspect_ratio;  // of the shown picture; 0 or less means base_width / base_height
};

struct retro_system_timing {
  double fps;          // frames the core makes a second
  double sample_rate;  // audio frames (left and right samples) a second
};

struct retro_system_av_info {
  retro_game_geometry geometry;
  retro_system_timing timing;
};

struct retro_system_info {
  const char* library_name;  // the core's name
  const char* library_version;
  const char* valid_extensions;  // content file extensions, '|' between them
  bool need_fullpath;
  bool block_extract;
};

struct retro_game_info {
  const char* path;
  const void* data;
  std::size_t size;
  const char* meta;
};

// Called by the frontend for every key going down or up, on the thread that calls retro_run, with
// the key's code (kRetroKey*), the character it types (0 for none) and the modifiers held.
using retro_keyboard_event_t = void (*)(bool down, unsigned keycode, std::uint32_t character,
                                        std::uint16_t key_modifiers);
struct retro_keyboard_callback {
  retro_keyboard_event_t callback;
};

using retro_log_printf_t = void (*)(retro_log_level level, const char* format, ...);
struct retro_log_callback {
  retro_log_printf_t log;
};

using retro_environment_t = bool (*)(unsigned command, void* data);
// One frame: `pitch` bytes from a row's start to the next one's; data nullptr repeats the last.
using retro_video_refresh_t = void (*)(const void* data, unsigned width, unsigned height, std::size_t pitch);
using retro_audio_sample_t = void (*)(std::int16_t left, std::int16_t right);
// Interleaved left and right samples, `frames` of each; returns how many frames were taken.
using retro_audio_sample_batch_t = std::size_t (*)(const std::int16_t* data, std::size_t frames);
using retro_input_poll_t = void (*)();
using retro_input_state_t = std::int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);

// The frontend's key codes this core tells apart (the rest have no PC scan code here).
enum RetroKey : unsigned {
  kRetroKeyBackspace = 8,
  kRetroKeyTab = 9,
  kRetroKeyReturn = 13,
  kRetroKeyPause = 19,
  kRetroKeyEscape = 27,
  kRetroKeySpace = 32,
  kRetroKeyQuote = 39,
  kRetroKeyComma = 44,
  kRetroKeyMinus = 45,
  kRetroKeyPeriod = 46,
  kRetroKeySlash = 47,
  kRetroKey0 = 48,  // to kRetroKey0 + 9, '9'
  kRetroKeySemicolon = 59,
  kRetroKeyLess = 60,  // the key left of Z on ISO keyboards gives '<' unshifted
  kRetroKeyEquals = 61,
  kRetroKeyLeftBracket = 91,
  kRetroKeyBackslash = 92,
  kRetroKeyRightBracket = 93,
  kRetroKeyBackquote = 96,
  kRetroKeyA = 97,  // to kRetroKeyA + 25, 'z'
  kRetroKeyDelete = 127,
  kRetroKeyKeypad0 = 256,  // to kRetroKeyKeypad0 + 9
  kRetroKeyKeypadPeriod = 266,
  kRetroKeyKeypadDivide = 267,
  kRetroKeyKeypadMultiply = 268,
  kRetroKeyKeypadMinus = 269,
  kRetroKeyKeypadPlus = 270,
  kRetroKeyKeypadEnter = 271,
  kRetroKeyKeypadEquals = 272,
  kRetroKeyUp = 273,
  kRetroKeyDown = 274,
  kRetroKeyRight = 275,
  kRetroKeyLeft = 276,
  kRetroKeyInsert = 277,
  kRetroKeyHome = 278,
  kRetroKeyEnd = 279,
  kRetroKeyPageUp = 280,
  kRetroKeyPageDown = 281,
  kRetroKeyF1 = 282,  // to kRetroKeyF1 + 14, F15
  kRetroKeyNumLock = 300,
  kRetroKeyCapsLock = 301,
  kRetroKeyScrollLock = 302,
  kRetroKeyRightShift = 303,
  kRetroKeyLeftShift = 304,
  kRetroKeyRightCtrl = 305,
  kRetroKeyLeftCtrl = 306,
  kRetroKeyRightAlt = 307,
  kRetroKeyLeftAlt = 308,
  kRetroKeyLeftSuper = 311,
  kRetroKeyRightSuper = 312,
  kRetroKeyPrint = 316,
  kRetroKeySysReq = 317,
  kRetroKeyBreak = 318,
  kRetroKeyMenu = 319,
  kRetroKeyPower = 320,
};

// The entry points, in the order a frontend calls them: the callbacks (the environment first,
// before retro_init), retro_init, the information, retro_load_game, retro_run once a frame,
// retro_unload_game, retro_deinit.
RETRO_API void retro_set_environment(retro_environment_t environment);
RETRO_API void retro_set_video_refresh(retro_video_refresh_t video_refresh);
RETRO_API void retro_set_audio_sample(retro_audio_sample_t audio_sample);
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t audio_sample_batch);
RETRO_API void retro_set_input_poll(retro_input_poll_t input_poll);
RETRO_API void retro_set_input_state(retro_input_state_t input_state);
RETRO_API void retro_init();
RETRO_API void retro_deinit();
RETRO_API unsigned retro_api_version();
RETRO_API void retro_get_system_info(retro_system_info* info);
RETRO_API void retro_get_system_av_info(retro_system_av_info* info);
RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device);
RETRO_API void retro_reset();
RETRO_API void retro_run();
RETRO_API std::size_t retro_serialize_size();
RETRO_API bool retro_serialize(void* data, std::size_t size);
RETRO_API bool retro_unserialize(const void* data, std::size_t size);
RETRO_API void retro_cheat_reset();
RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char* code);
RETRO_API bool retro_load_game(const retro_game_info* game);
RETRO_API bool retro_load_game_special(unsigned game_type, const retro_game_info* info, std::size_t num_info);
RETRO_API void retro_unload_game();
RETRO_API unsigned retro_get_region();
RETRO_API void* retro_get_memory_data(unsigned id);
RETRO_API std::size_t retro_get_memory_size(unsigned id);
