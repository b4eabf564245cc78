// The browser host of the display port, for programs built with Emscripten: the screen goes
// through the colour table to the page as the exact 320x200 frame and, for each frame the page
// shows, as the crisp 4:3 picture at the canvas's size (the desktop's processor scale, cheaper
// here than any scale of the canvas's own); the keyboard data port is fed from the page's key
// events, and the text mode is the page's text screen. The page runtime (web/bumpfx.js) owns the
// canvas, the key queue and the frame clock; this file only hands it pixels and takes key bytes.
// Linked into the web build of every program.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/display_port.h"
#include "picture/crisp_scale.h"
#include "picture/palette_dac.h"
#include "picture/refresh_rate.h"

namespace {

FrameBuffer screen;
PaletteDac dac;
std::uint32_t colours[256];                  // dac expanded to 8 bits, bytes in canvas order R, G, B, A
std::uint32_t canvas_pixels[kScreenPixels];  // the screen through the colour table
std::uint8_t keyboard_port = 0;
CrispScale scaler;
std::vector<std::uint32_t> picture;  // the shown picture, scaler.width x scaler.height

std::uint32_t opaque_black() { return 0xFF000000u; }

void present() {
  for (int p = 0; p < kScreenPixels; ++p) canvas_pixels[p] = colours[screen[p]];
}

}  // namespace

// The bodies below are JavaScript, which the formatter would take apart.
// clang-format off
EM_JS(void, page_show_graphics, (const char* name, const std::uint32_t* pixels, double frame_period_ms), {
  bumpfx.showGraphics(UTF8ToString(name), pixels, frame_period_ms);
});
EM_JS(bool, page_put_screen, (), { return bumpfx.putScreen(); });
EM_JS(int, page_picture_width, (), { return bumpfx.pictureSize().width; });
EM_JS(int, page_picture_height, (), { return bumpfx.pictureSize().height; });
EM_JS(void, page_show_picture, (const std::uint32_t* pixels, int width, int height), {
  bumpfx.showPicture(pixels, width, height);
});
EM_ASYNC_JS(void, page_wait_for_frame, (), { await bumpfx.nextFrame(); });
EM_JS(int, page_take_latest_key, (), { return bumpfx.takeLatestKey(); });
EM_JS(void, page_show_text, (), { bumpfx.showText(); });
EM_JS(bool, page_quit_requested, (), { return bumpfx.quitRequested(); });
// The run is over: the page shows the exit code and the program stays suspended for good, the
// browser's stand-in for a process that has ended (an exit would unwind through the page's
// event handlers as an exception).
EM_ASYNC_JS(void, page_end_run, (int code), {
  bumpfx.ended(code);
  await new Promise(() => {});
});
// clang-format on

namespace {

// The crisp picture at the canvas's size now; the scaler is prepared again when that changes.
void show_picture() {
  const int width = page_picture_width();
  const int height = page_picture_height();
  if (width <= 0 || height <= 0) return;
  if (width != scaler.width || height != scaler.height) {
    prepare_crisp_scale(scaler, width, height);
    picture.assign(static_cast<std::size_t>(width) * height, opaque_black());
  }
  crisp_scale(scaler, screen, colours, reinterpret_cast<std::uint8_t*>(picture.data()), width * 4);
  page_show_picture(picture.data(), width, height);
}

}  // namespace

void set_graphics_mode(const char* program_name) {
  std::memset(screen, 0, sizeof screen);
  reset_dac(dac);
  for (std::uint32_t& colour : colours) colour = opaque_black();
  present();
  keyboard_port = 0;
  // The page paces the frames on the same refresh as the desktop window.
  constexpr double kFramePeriodMs = kFramePeriodNumerator / 1e6 / kFramePeriodDenominator;
  page_show_graphics(program_name, canvas_pixels, kFramePeriodMs);
}

void palette_begin(std::uint8_t index) { dac_begin(dac, index); }

void palette_write(std::uint8_t value) {
  dac_write_colour(dac, value, [](int entry, Colour8 colour) {
    colours[entry] = opaque_black() | std::uint32_t{colour.blue} << 16 | std::uint32_t{colour.green} << 8 |
                     colour.red;
  });
}

FrameBuffer& frame_buffer() { return screen; }

// Maps from the heap, never freed: the program holds them until it ends.
void* allocate_map(std::size_t bytes) { return std::malloc(bytes); }

// A page has no command line: the module is started with its name alone.
void read_command_line(int, char**) {}

// Shows the finished frame, gives the browser its turn until the next frame is due, then applies
// the key events that arrived meanwhile, in order, so the port holds the latest.
void present_frame() {
  present();
  if (page_put_screen()) show_picture();  // only the last of the frames run at one display frame
  page_wait_for_frame();
  const int latest = page_take_latest_key();
  if (latest >= 0) keyboard_port = static_cast<std::uint8_t>(latest);
}

void set_text_mode() { page_show_text(); }

std::uint8_t read_keyboard_port() { return keyboard_port; }

// The page's leave control is the window's close button: the run ends as after Esc, but the
// keyboard port never sees a key the user did not press.
bool quit_requested() { return page_quit_requested(); }

void exit_process(int code) {
  page_end_run(code);
  __builtin_unreachable();
}
