// The libretro cores as a frontend sees them, with no frontend: this test is a small one that
// loads each core's shared library, answers its environment commands and calls retro_run, then
// holds every frame it is handed to the memory host's frame of the same number. Built in the
// arm64 tree too, where it runs the arm64 cores under QEMU.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/libretro/libretro_api.h"
#include "host/memory/memory_host.h"
#include "picture/palette_dac.h"
#include "picture/refresh_rate.h"
#include "programs/bumpdiag/bumpdiag.h"
#include "programs/bumpsoft/bumpsoft.h"
#include "programs/bumpxy/bumpxy.h"
#include "tests/support/effect_harness.h"

namespace {

struct KeyEvent {
  long run;  // delivered in the input poll of this retro_run call (0 is the first)
  unsigned keycode;
  bool down;
};

// What the frontend was told and shown; one core at a time is loaded.
struct Frontend {
  std::map<std::string, std::string> options;  // the user's choices, by key
  std::vector<KeyEvent> keys;
  bool no_game = false;
  std::map<std::string, std::string> declared;  // the core's SET_VARIABLES
  int pixel_format = -1;
  retro_keyboard_event_t keyboard = nullptr;
  int shutdowns = 0;
  std::vector<std::string> messages;
  std::vector<std::string> log;
  std::vector<std::uint32_t> frame;  // the last frame handed over, 0x00RRGGBB
  long frames_shown = 0;
  std::vector<std::size_t> audio;  // audio frames handed over with each video frame
  long runs = 0;
  std::string option_value;  // what GET_VARIABLE last answered
};
Frontend frontend;

void log_line(retro_log_level, const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  frontend.log.push_back(line);
}

bool environment(unsigned command, void* data) {
  switch (command) {
    case kRetroEnvironmentSetSupportNoGame: frontend.no_game = *static_cast<const bool*>(data); return true;
    case kRetroEnvironmentSetVariables:
      for (auto* v = static_cast<const retro_variable*>(data); v->key != nullptr; ++v)
        frontend.declared[v->key] = v->value;
      return true;
    case kRetroEnvironmentGetVariable: {
      auto* variable = static_cast<retro_variable*>(data);
      const auto chosen = frontend.options.find(variable->key);
      if (chosen == frontend.options.end()) return false;
      frontend.option_value = chosen->second;
      variable->value = frontend.option_value.c_str();
      return true;
    }
    case kRetroEnvironmentSetPixelFormat:
      frontend.pixel_format = *static_cast<const retro_pixel_format*>(data);
      return frontend.pixel_format == RETRO_PIXEL_FORMAT_XRGB8888;
    case kRetroEnvironmentSetKeyboardCallback:
      frontend.keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
      return true;
    case kRetroEnvironmentGetLogInterface: static_cast<retro_log_callback*>(data)->log = log_line; return true;
    case kRetroEnvironmentSetMessage:
      frontend.messages.push_back(static_cast<const retro_message*>(data)->msg);
      return true;
    case kRetroEnvironmentShutdown: ++frontend.shutdowns; return true;
    default: return false;
  }
}

void video_refresh(const void* data, unsigned width, unsigned height, std::size_t pitch) {
  ASSERT_NE(data, nullptr) << "the core never asks to repeat a frame it did not send";
  ASSERT_EQ(width, 320u);
  ASSERT_EQ(height, 200u);
  ASSERT_EQ(pitch, 320u * 4);
  const auto* pixels = static_cast<const std::uint32_t*>(data);
  frontend.frame.assign(pixels, pixels + kScreenPixels);
  ++frontend.frames_shown;
}

std::size_t audio_batch(const std::int16_t* data, std::size_t frames) {
  for (std::size_t i = 0; i < 2 * frames; ++i) EXPECT_EQ(data[i], 0) << "the effects are silent";
  frontend.audio.push_back(frames);
  return frames;
}

void input_poll() {
  for (const KeyEvent& key : frontend.keys) {
    if (key.run == frontend.runs && frontend.keyboard != nullptr) frontend.keyboard(key.down, key.keycode, 0, 0);
  }
}

std::int16_t input_state(unsigned, unsigned, unsigned, unsigned) { return 0; }

// One core's library and its entry points, from dlopen to dlclose.
struct Core {
  void* library = nullptr;
  template <typename Function>
  Function entry(const char* name) {
    void* address = dlsym(library, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Function>(address);
  }

  explicit Core(const std::string& program) {
    const std::string path = std::string(BUMPFX_CORE_DIR) + "/" + program + "_libretro" + BUMPFX_CORE_SUFFIX;
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) ADD_FAILURE() << dlerror();
  }
  ~Core() {
    if (library != nullptr) dlclose(library);
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // As a frontend starts a content-less core: the callbacks, retro_init, no content.
  bool start() {
    entry<void (*)(retro_environment_t)>("retro_set_environment")(environment);
    entry<void (*)(retro_video_refresh_t)>("retro_set_video_refresh")(video_refresh);
    entry<void (*)(retro_audio_sample_batch_t)>("retro_set_audio_sample_batch")(audio_batch);
    entry<void (*)(retro_input_poll_t)>("retro_set_input_poll")(input_poll);
    entry<void (*)(retro_input_state_t)>("retro_set_input_state")(input_state);
    entry<void (*)()>("retro_init")();
    return entry<bool (*)(const retro_game_info*)>("retro_load_game")(nullptr);
  }
  void run(long runs) {
    auto retro_run = entry<void (*)()>("retro_run");
    for (long i = 0; i < runs; ++i, ++frontend.runs) retro_run();
  }
  void stop() {
    entry<void (*)()>("retro_unload_game")();
    entry<void (*)()>("retro_deinit")();
  }
};

const EffectProgram& program_named(const std::string& name) {
  if (name == "bumpdiag") return bumpdiag::program;
  if (name == "bumpsoft") return bumpsoft::program;
  return bumpxy::program;
}

// Frame `frame` as the memory host draws it (bumpshot's frame of that number), in 0x00RRGGBB.
std::vector<std::uint32_t> memory_host_frame(const std::string& program, long frame) {
  start_in_memory(program_named(program));
  draw_frame(program_named(program), frame);
  const Palette8 colours = widen_palette(memory_host::palette());
  std::vector<std::uint32_t> pixels(kScreenPixels);
  for (int p = 0; p < kScreenPixels; ++p) {
    const int entry = memory_host::screen()[p] * 3;
    pixels[p] = std::uint32_t{colours[entry]} << 16 | std::uint32_t{colours[entry + 1]} << 8 | colours[entry + 2];
  }
  return pixels;
}

class LibretroCore : public ::testing::Test {
 protected:
  void SetUp() override { frontend = Frontend{}; }
};

const char* const kPrograms[] = {"bumpxy", "bumpdiag", "bumpsoft"};

// The n-th retro_run shows frame n - 1, counted from 0 as bumpshot counts.
TEST_F(LibretroCore, TheNthRunShowsTheMemoryHostsFrameNMinusOne) {
  for (const char* program : kPrograms) {
    for (long runs : {1L, 2L, 60L, 101L}) {
      frontend = Frontend{};
      Core core(program);
      ASSERT_TRUE(core.start()) << program;
      core.run(runs);
      EXPECT_EQ(frontend.frames_shown, runs) << program << ": one frame a run";
      EXPECT_TRUE(frontend.frame == memory_host_frame(program, runs - 1))
          << program << " after " << runs << " runs";
      core.stop();
    }
  }
}

TEST_F(LibretroCore, DeclaresAContentLessXrgbCoreWithTheCoprocessorOption) {
  for (const char* program : kPrograms) {
    frontend = Frontend{};
    Core core(program);
    EXPECT_EQ(core.entry<unsigned (*)()>("retro_api_version")(), 1u);
    ASSERT_TRUE(core.start());
    EXPECT_TRUE(frontend.no_game) << program;
    EXPECT_EQ(frontend.pixel_format, RETRO_PIXEL_FORMAT_XRGB8888) << program;
    EXPECT_NE(frontend.keyboard, nullptr) << program;
    EXPECT_EQ(frontend.declared.at("bumpfx_87").substr(frontend.declared.at("bumpfx_87").find("; ")),
              "; unset|Y|N");
    retro_system_info info{};
    core.entry<void (*)(retro_system_info*)>("retro_get_system_info")(&info);
    EXPECT_STREQ(info.library_name, program);
    EXPECT_FALSE(info.need_fullpath);
    core.stop();
  }
}

// The frame pace a frontend keeps: the mode's exact rate, and with each frame the audio frames
// that keep the silence at 48 kHz; 1007 frames take exactly 14.368 s of it.
TEST_F(LibretroCore, AvInfoStatesTheModesRateAndTheAudioKeepsIt) {
  Core core("bumpsoft");
  ASSERT_TRUE(core.start());
  retro_system_av_info av{};
  core.entry<void (*)(retro_system_av_info*)>("retro_get_system_av_info")(&av);
  EXPECT_EQ(av.geometry.base_width, 320u);
  EXPECT_EQ(av.geometry.base_height, 200u);
  EXPECT_EQ(av.geometry.max_width, 320u);
  EXPECT_EQ(av.geometry.max_height, 200u);
  EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
  EXPECT_DOUBLE_EQ(av.timing.fps, 25175000.0 / (800 * 449));
  EXPECT_NEAR(av.timing.fps, 70.086, 0.0005);
  EXPECT_DOUBLE_EQ(av.timing.sample_rate, 48000.0);
  core.run(2 * 1007);
  std::size_t first = 0, second = 0;
  for (int i = 0; i < 1007; ++i) {
    first += frontend.audio[i];
    second += frontend.audio[1007 + i];
    EXPECT_TRUE(frontend.audio[i] == 684 || frontend.audio[i] == 685) << "frame " << i;
  }
  EXPECT_EQ(first, 689664u) << "48000 Hz x 14.368 s";
  EXPECT_EQ(second, 689664u);
  core.stop();
}

// Esc going down ends the effect at the top of the next frame, as on every host, and the end is
// a shutdown request; the last frame stays on show.
TEST_F(LibretroCore, EscEndsTheEffectAsAShutdownRequest) {
  struct Case {
    const char* what;
    std::vector<KeyEvent> keys;
    long frames_drawn;  // of 12 runs
  };
  const Case cases[] = {
      {"no key", {}, 12},
      {"esc before the first frame", {{0, kRetroKeyEscape, true}}, 0},
      {"esc in the poll of the sixth run", {{5, kRetroKeyEscape, true}}, 5},
      {"other keys",
       {{1, kRetroKeyA, true}, {2, kRetroKeyA, false}, {3, kRetroKeyF1, true}, {4, kRetroKeySpace, true}},
       12},
      {"esc down and up within one poll is missed", {{2, kRetroKeyEscape, true}, {2, kRetroKeyEscape, false}}, 12},
      {"esc up alone", {{3, kRetroKeyEscape, false}}, 12},
      {"a key with no scan code leaves esc in the port", {{4, kRetroKeyEscape, true}, {4, 0, true}}, 4},
  };
  for (const Case& c : cases) {
    frontend = Frontend{};
    frontend.keys = c.keys;
    Core core("bumpxy");
    ASSERT_TRUE(core.start());
    core.run(12);
    EXPECT_EQ(frontend.frames_shown, 12) << c.what << ": a frame every run, the last one again once over";
    EXPECT_EQ(frontend.shutdowns, c.frames_drawn < 12 ? 1 : 0) << c.what;
    if (c.frames_drawn > 0) {
      EXPECT_TRUE(frontend.frame == memory_host_frame("bumpxy", c.frames_drawn - 1)) << c.what;
    } else {
      EXPECT_TRUE(frontend.frame == std::vector<std::uint32_t>(kScreenPixels, 0))
          << c.what << ": the black screen";
    }
    core.stop();
  }
}

// The variable 87 is the core option bumpfx_87; absent, the start fails with the programs'
// message on the frontend's screen and in its log, and no frame is drawn.
TEST_F(LibretroCore, TheCoprocessorOptionIsTheVariable87) {
  struct Case {
    const char* choice;  // nullptr: the frontend has no value for it
    bool starts;
  };
  const Case cases[] = {{nullptr, true}, {"unset", true}, {"Y", true}, {"N", false}};
  for (const Case& c : cases) {
    frontend = Frontend{};
    if (c.choice != nullptr) frontend.options["bumpfx_87"] = c.choice;
    Core core("bumpdiag");
    EXPECT_EQ(core.start(), c.starts) << (c.choice ? c.choice : "no value");
    if (c.starts) {
      EXPECT_TRUE(frontend.messages.empty());
    } else {
      EXPECT_EQ(frontend.messages, std::vector<std::string>{"Numeric co-processor required"});
      ASSERT_FALSE(frontend.log.empty());
      EXPECT_EQ(frontend.log.front(), "[bumpdiag] Numeric co-processor required\n");
      EXPECT_EQ(frontend.shutdowns, 0) << "a failed load is the frontend's to handle";
    }
    core.stop();
  }
}

// A restart shows frame 0 again, and so does content loaded again in the same process, from
// maps built again in the same memory.
TEST_F(LibretroCore, ResetAndLoadingAgainStartAtFrameZero) {
  Core core("bumpsoft");
  ASSERT_TRUE(core.start());
  core.run(40);
  core.entry<void (*)()>("retro_reset")();
  core.run(1);
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpsoft", 0)) << "after the reset";
  core.run(29);
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpsoft", 29)) << "30 runs after the reset";
  core.stop();
  ASSERT_TRUE(core.start());
  core.run(3);
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpsoft", 2)) << "loaded again";
  core.stop();
}

}  // namespace

namespace {

using State = std::vector<unsigned char>;

State save_state(Core& core) {
  State state(core.entry<std::size_t (*)()>("retro_serialize_size")());
  EXPECT_TRUE(core.entry<bool (*)(void*, std::size_t)>("retro_serialize")(state.data(), state.size()));
  return state;
}

bool load_state(Core& core, const State& state) {
  return core.entry<bool (*)(const void*, std::size_t)>("retro_unserialize")(state.data(), state.size());
}

// A saved state is the frame number: loaded, in the same run or in the core loaded again, the
// next run draws the frame after the saved one, exactly.
TEST_F(LibretroCore, SavedStatesGoBackToTheSavedFrame) {
  Core core("bumpdiag");
  ASSERT_TRUE(core.start());
  core.run(40);
  const State state = save_state(core);
  EXPECT_EQ(state.size(), 14u);
  core.run(25);
  ASSERT_TRUE(load_state(core, state));
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpdiag", 64)) << "nothing shown before the next run";
  core.run(1);
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpdiag", 40)) << "the run after the load";
  core.run(9);
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpdiag", 49));
  core.stop();

  frontend = Frontend{};
  ASSERT_TRUE(core.start());
  ASSERT_TRUE(load_state(core, state));
  core.run(1);
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpdiag", 40)) << "loaded into the core started again";
  core.stop();
}

// A state saved after Esc brings back the ended effect with its last frame, and asks for no
// shutdown again; what this core did not save is refused, the effect going on as before.
TEST_F(LibretroCore, SavedStatesOfAnEndedEffectAndStatesRefused) {
  frontend.keys = {{5, kRetroKeyEscape, true}};
  Core core("bumpxy");
  ASSERT_TRUE(core.start());
  core.run(8);
  const State ended = save_state(core);
  core.stop();

  frontend = Frontend{};
  ASSERT_TRUE(core.start());
  core.run(3);
  State valid = save_state(core);
  ASSERT_TRUE(load_state(core, ended));
  core.run(4);
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpxy", 4)) << "the last frame before Esc, on show";
  EXPECT_EQ(frontend.shutdowns, 0);
  ASSERT_TRUE(load_state(core, valid));

  struct Case {
    const char* what;
    State state;
  };
  State other_tag = valid, bad_flag = valid, far_frame = valid;
  other_tag[0] = 'x';
  bad_flag[13] = 2;
  far_frame[8] = 1;  // frame 2^32 + 3
  const Case refused[] = {
      {"another tag", other_tag},
      {"too short", State(valid.begin(), valid.end() - 1)},
      {"an end flag that is neither 0 nor 1", bad_flag},
      {"past 2^32 frames", far_frame},
  };
  for (const Case& c : refused) EXPECT_FALSE(load_state(core, c.state)) << c.what;
  core.run(1);
  EXPECT_TRUE(frontend.frame == memory_host_frame("bumpxy", 3)) << "the effect goes on from the valid state";
  core.stop();
}

}  // namespace
