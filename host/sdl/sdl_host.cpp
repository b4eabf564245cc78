// The desktop host of the display port: the 320x200 screen in a resizable SDL window, the palette
// as a table of 256 colours, the keyboard data port fed from the window's key events, and the
// frame clock that holds the effects to the VGA mode's refresh rate. Linked into bumpxy, bumpdiag
// and bumpsoft in place of the memory host.
#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core/display_port.h"
#include "picture/palette_dac.h"
#include "picture/crisp_scale.h"
#include "host/sdl/foreign_window.h"
#include "picture/frame_pace.h"
#include "host/sdl/scan_codes.h"
#include "picture/screenshot_file.h"
#include "host/sdl/session_bus.h"
#include "host/sdl/window_id.h"
#include "picture/layout.h"
#include "host/sdl/x11_indexed.h"
#include "host/sdl/x11_visual.h"
#include "host/system/quit_signals.h"

namespace {

FrameBuffer screen;
PaletteDac dac;
std::uint32_t colours[256];                // dac expanded to 8 bits a channel, in colour_format
SDL_PixelFormat* colour_format = nullptr;  // the pixels of the texture or of the window's surface
std::uint8_t keyboard_port = 0;
bool window_closed = false;
FramePace pace;
const char* shown_program = "";
std::string pictures;  // where the screenshot key saves, found once so a press reads no files
std::uint64_t frame_on_screen = 0;  // counted from 0 as bumpshot counts, for the screenshot key

SDL_Window* window = nullptr;
bool window_is_foreign = false;  // a screensaver's window, drawn into but never changed
// The window maps at the first present, so the first picture anyone sees is frame 0.
bool window_shown = false;
// With BUMPFX_REPORT_FIRST_FRAME set, the steady clock's reading when frame 0 is on screen goes to
// standard error, for the start-up benchmark.
bool report_first_frame = false;
// The processor scales the picture straight into the window's surface and there is no renderer;
// textures only where the window has no surface or the user names a renderer (SDL_RENDER_DRIVER).
SDL_Renderer* renderer = nullptr;
SDL_Texture* indexed_screen = nullptr;  // the screen through the colour table, 320x200
SDL_Texture* prescaled = nullptr;       // the screen enlarged by a whole factor, pixels kept square
int prescaled_factor = 0;
int max_texture_width = 0;  // 0: the renderer names no limit
CrispScale scaler;
// Where the window's pixels are not four 8-bit channels: the picture is scaled here, in
// ARGB8888, and SDL converts it into the window's format (a 16-bit display, say).
SDL_Surface* staging = nullptr;
// On an 8-bit palette display, which SDL gives no surface: the palette is the window's colormap.
X11Indexed* indexed = nullptr;

// What the window's surface memory holds from the last present, so that picture rows whose
// screen rows have not changed are not written again (a quarter of them, in these effects).
// Any window event (a resize makes SDL replace the surface) forgets it.
struct KeptPicture {
  bool valid = false;
  const void* pixels = nullptr;
  int pitch = 0;
  PictureRect picture{};
  FrameBuffer screen;
  std::uint32_t colours[256];
} kept;

int forget_kept_picture(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT) kept.valid = false;
  return 0;
}

// Quit requests are caught from before main: a SIGTERM in the first milliseconds ends the effect
// as Esc does instead of killing it.
const bool quit_signals_caught = (catch_quit_signals(), true);

[[noreturn]] __attribute__((format(printf, 2, 3))) void fail_to_open(const char* program, const char* reason,
                                                                     ...) {
  std::fprintf(stderr, "%s: cannot open a window: ", program);
  va_list arguments;
  va_start(arguments, reason);
  std::vfprintf(stderr, reason, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
  exit_process(1);
}

void reset_palette() {
  reset_dac(dac);
  for (std::uint32_t& colour : colours) colour = SDL_MapRGB(colour_format, 0, 0, 0);
  if (indexed != nullptr)
    for (int entry = 0; entry < 256; ++entry) x11_indexed_colour(indexed, entry, Colour8{0, 0, 0});
}

// The processor scale mixes pixels byte by byte: four 8-bit channels, whatever their order.
bool has_four_byte_channels(Uint32 format) {
  return SDL_PIXELTYPE(format) == SDL_PIXELTYPE_PACKED32 && SDL_PIXELLAYOUT(format) == SDL_PACKEDLAYOUT_8888;
}

bool make_prescaled(int factor) {
  if (max_texture_width > 0) factor = std::max(1, std::min(factor, max_texture_width / kScreenWidth));
  if (factor == prescaled_factor) return true;
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           kScreenWidth * factor, kScreenHeight * factor);
  if (texture == nullptr) return false;
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  if (prescaled != nullptr) SDL_DestroyTexture(prescaled);
  prescaled = texture;
  prescaled_factor = factor;
  return true;
}

void present_in_textures() {
  void* pixels;
  int pitch;
  if (SDL_LockTexture(indexed_screen, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
      const std::uint8_t* source = screen + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[source[x]];
    }
    SDL_UnlockTexture(indexed_screen);
  }
  int output_width, output_height;
  SDL_GetRendererOutputSize(renderer, &output_width, &output_height);
  const PictureRect picture = letterbox(output_width, output_height);
  make_prescaled(prescale_factor(picture.width));  // on failure the last prescale still serves
  const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  SDL_SetRenderTarget(renderer, prescaled);
  SDL_RenderCopy(renderer, indexed_screen, nullptr, nullptr);
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, prescaled, nullptr, &target);
  SDL_RenderPresent(renderer);
}

// The picture through the ARGB8888 staging surface, converted by SDL into the window's pixels.
void present_through_staging(SDL_Surface* surface, const PictureRect& picture) {
  if (staging == nullptr || staging->w != picture.width || staging->h != picture.height) {
    if (staging != nullptr) SDL_FreeSurface(staging);
    staging = SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (staging == nullptr) return;
  }
  crisp_scale(scaler, screen, colours, static_cast<std::uint8_t*>(staging->pixels), staging->pitch);
  SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  SDL_BlitSurface(staging, nullptr, surface, &target);
}

void present_in_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  const PictureRect picture = letterbox(surface->w, surface->h);
  if (picture.width != scaler.width || picture.height != scaler.height)
    prepare_crisp_scale(scaler, picture.width, picture.height);
  const LetterboxBars bars = letterbox_bars(surface->w, surface->h);
  const SDL_Rect bar_rects[2] = {{bars.first.x, bars.first.y, bars.first.width, bars.first.height},
                                 {bars.second.x, bars.second.y, bars.second.width, bars.second.height}};
  SDL_FillRects(surface, bar_rects, 2, SDL_MapRGB(surface->format, 0, 0, 0));
  if (surface->format->format != colour_format->format) {
    present_through_staging(surface, picture);
  } else if (SDL_LockSurface(surface) == 0) {
    const bool same_place = kept.valid && kept.pixels == surface->pixels && kept.pitch == surface->pitch &&
                            std::memcmp(&kept.picture, &picture, sizeof picture) == 0 &&
                            std::memcmp(kept.colours, colours, sizeof colours) == 0;
    bool unchanged[kScreenHeight];
    for (int y = 0; y < kScreenHeight; ++y)
      unchanged[y] = same_place && std::memcmp(kept.screen + y * kScreenWidth, screen + y * kScreenWidth, kScreenWidth) == 0;
    auto* origin = static_cast<std::uint8_t*>(surface->pixels) + picture.y * surface->pitch + picture.x * 4;
    crisp_scale_streaming(scaler, screen, colours, origin, surface->pitch, unchanged);
    SDL_UnlockSurface(surface);
    kept.valid = true;
    kept.pixels = surface->pixels;
    kept.pitch = surface->pitch;
    kept.picture = picture;
    std::memcpy(kept.screen, screen, sizeof screen);
    std::memcpy(kept.colours, colours, sizeof colours);
  }
  SDL_UpdateWindowSurface(window);
}

void toggle_fullscreen() {
  const bool fullscreen = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

bool is_fullscreen_toggle(const SDL_KeyboardEvent& key) {
  if (key.repeat) return false;
  const SDL_Scancode code = key.keysym.scancode;
  const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  return code == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT));
}

// Every event that arrived since the last test, in order, so the port ends on the latest key.
void take_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) window_closed = true;
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
    const bool pressed = event.type == SDL_KEYDOWN;
    if (pressed && is_fullscreen_toggle(event.key)) toggle_fullscreen();
    const SDL_Scancode code = event.key.keysym.scancode;
    const bool screenshot_key = code == SDL_SCANCODE_F12 || code == SDL_SCANCODE_PRINTSCREEN;
    if (pressed && screenshot_key && !event.key.repeat)  // the port still sees the key below
      save_screenshot(pictures, shown_program, frame_on_screen, screen, dac);
    const std::uint8_t byte = port_byte(event.key.keysym.scancode, pressed);
    if (byte != 0) keyboard_port = byte;
  }
}

bool open_textures() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0) max_texture_width = info.max_texture_width;
  indexed_screen = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     kScreenWidth, kScreenHeight);
  if (indexed_screen == nullptr) return false;
  SDL_SetTextureScaleMode(indexed_screen, SDL_ScaleModeNearest);
  int output_width, output_height;
  SDL_GetRendererOutputSize(renderer, &output_width, &output_height);
  return make_prescaled(prescale_factor(letterbox(output_width, output_height).width));
}

void close_presenter() {
  if (prescaled != nullptr) SDL_DestroyTexture(prescaled);
  if (indexed_screen != nullptr) SDL_DestroyTexture(indexed_screen);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  prescaled = indexed_screen = nullptr;
  renderer = nullptr;
  prescaled_factor = 0;
  scaler = CrispScale{};
  if (staging != nullptr) SDL_FreeSurface(staging);
  staging = nullptr;
  close_x11_indexed(indexed);
  indexed = nullptr;
  SDL_DelEventWatch(forget_kept_picture, nullptr);
  kept.valid = false;
  if (colour_format != nullptr) SDL_FreeFormat(colour_format);
  colour_format = nullptr;
}

// A renderer the user asked for by name (SDL_RENDER_DRIVER, as a variable or a hint), other than
// the software one, which draws into the same window surface the processor path does.
bool renderer_requested() {
  const char* name = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return name != nullptr && *name != '\0' && SDL_strcasecmp(name, "software") != 0;
}

bool open_renderer() {
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer != nullptr && open_textures()) {
    colour_format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    return true;
  }
  close_presenter();
  return false;
}

// Opens the window again, as it was, on X visual `visual` (0: none to try, false). Not where the
// user chose the visual.
bool reopen_on_visual(unsigned long visual) {
  static const bool visual_chosen_by_user = SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID) != nullptr;
  if (visual == 0 || visual_chosen_by_user) return false;
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
  const std::string title = SDL_GetWindowTitle(window);
  int x, y, width, height;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  const Uint32 flags =
      SDL_GetWindowFlags(window) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  SDL_DestroyWindow(window);
  window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
  return window != nullptr;
}

// The window's own surface, drawn by the processor at the cost of writing each pixel once: no
// OpenGL context is made to be thrown away, and a software OpenGL would cost more than this path.
// Textures where the user names a renderer, or where the video driver gives windows no surface.
// A foreign window is never opened again nor given a renderer, which may reload it for OpenGL and
// rewrite its title, nor a colormap: it keeps every attribute it was given.
void open_presenter(const char* program) {
  if (!window_is_foreign && renderer_requested() && open_renderer()) return;
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  // Where the visual SDL picked gives no surface: 8-bit channels on another visual, else the
  // palette as the colormap of a window on a palette visual.
  if (surface == nullptr && !window_is_foreign && reopen_on_visual(true_colour_visual(window)))
    surface = SDL_GetWindowSurface(window);
  if (window == nullptr) fail_to_open(program, "%s", SDL_GetError());
  if (surface == nullptr && !window_is_foreign && (indexed = open_x11_indexed(window)) == nullptr &&
      reopen_on_visual(palette_visual(window)))
    indexed = open_x11_indexed(window);
  if (window == nullptr) fail_to_open(program, "%s", SDL_GetError());
  if (indexed != nullptr) {
    colour_format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    return;
  }
  if (surface != nullptr) {
    SDL_AddEventWatch(forget_kept_picture, nullptr);
    const Uint32 format = surface->format->format;
    colour_format = SDL_AllocFormat(has_four_byte_channels(format) ? format : Uint32{SDL_PIXELFORMAT_ARGB8888});
    return;
  }
  const std::string no_surface = SDL_GetError();
  if (!open_renderer())
    fail_to_open(program, "the window has neither a surface (%s) nor a renderer (%s)", no_surface.c_str(),
                 SDL_GetError());
}

// Ends the process naming why nothing can be shown: the driver asked for, or the display.
[[noreturn]] void fail_to_show(const char* program) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (requested != nullptr)
    fail_to_open(program, "the video driver \"%s\" shows nothing", SDL_GetCurrentVideoDriver());
  if (display == nullptr && wayland == nullptr)
    fail_to_open(program, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  fail_to_open(program, "the display cannot be opened (DISPLAY=%s, WAYLAND_DISPLAY=%s)",
               display != nullptr ? display : "unset", wayland != nullptr ? wayland : "unset");
}

// For this process only: no bus daemon started on its behalf outlives it.
void settle_session_bus() {
  const std::optional<std::string> address =
      session_bus_address(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
  if (address) setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 0);
}

// Opens the SDL video subsystem or ends the process naming the reason.
void start_video(const char* program) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");        // SIGINT and SIGTERM are handled below, like Esc
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window surface is the processor path
  settle_session_bus();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Without WAYLAND_DISPLAY a Wayland probe can only fail, and its client library says so on
  // standard error; leaving it out keeps a failure to the one line below.
  if (requested == nullptr && wayland == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  if (SDL_Init(SDL_INIT_VIDEO) != 0 && requested != nullptr)
    fail_to_open(program, "the video driver \"%s\" cannot start (%s)", requested, SDL_GetError());
  if (SDL_GetCurrentVideoDriver() == nullptr) fail_to_show(program);  // SDL_Init failed
}

// A window that no window system holds (dummy, offscreen, evdev and whatever comes next) is
// never seen: such a driver is refused by what it is, not by its name.
void require_shown_window(const char* program) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem != SDL_SYSWM_UNKNOWN) return;
  fail_to_show(program);
}

}  // namespace

void set_graphics_mode(const char* program_name) {
  const char* foreign = std::getenv(kForeignWindowVariable);
  // The window a screensaver names is an X window, even on a desktop that also offers Wayland.
  if (foreign != nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  start_video(program_name);
  if (foreign != nullptr) {
    std::string reason;
    window = adopt_foreign_window(foreign, reason);
    if (window == nullptr) fail_to_open(program_name, "%s", reason.c_str());
    window_is_foreign = true;
  } else {
    SDL_Rect usable{0, 0, 1280, 960};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const PictureRect size = opening_size(usable.w, usable.h);
    window = SDL_CreateWindow(program_name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                              size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window == nullptr) fail_to_open(program_name, "%s", SDL_GetError());
  }
  require_shown_window(program_name);
  open_presenter(program_name);
  SDL_StopTextInput();  // key events only; no text composition
  std::memset(screen, 0, sizeof screen);
  reset_palette();
  keyboard_port = 0;
  shown_program = program_name;
  pictures = pictures_folder(std::getenv);
  frame_on_screen = 0;
  window_shown = window_is_foreign;  // the screensaver shows its window itself
  report_first_frame = std::getenv("BUMPFX_REPORT_FIRST_FRAME") != nullptr;
  start_pace(pace, HostClock::now());
}

void palette_begin(std::uint8_t index) { dac_begin(dac, index); }

void palette_write(std::uint8_t value) {
  dac_write_colour(dac, value, [](int entry, Colour8 colour) {
    colours[entry] = SDL_MapRGB(colour_format, colour.red, colour.green, colour.blue);
    if (indexed != nullptr) x11_indexed_colour(indexed, entry, colour);
  });
}

FrameBuffer& frame_buffer() { return screen; }

void present_frame() {
  if (window_shown) {
    std::this_thread::sleep_until(next_frame_deadline(pace, HostClock::now()));
  } else {  // frame 0 goes out at once, and the frame clock starts from it
    SDL_ShowWindow(window);
    window_shown = true;
    start_pace(pace, HostClock::now());
  }
  if (indexed != nullptr) {
    int width, height;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    x11_indexed_present(indexed, screen, width, height);
  } else if (renderer != nullptr) {
    present_in_textures();
  } else {
    present_in_surface();
  }
  if (report_first_frame) {
    report_first_frame = false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "frame 0 presented at %.6f s on the steady clock\n", seconds);
  }
  take_events();
  ++frame_on_screen;
}

void set_text_mode() {
  finish_screenshots();
  close_presenter();
  if (window != nullptr) SDL_DestroyWindow(window);  // a foreign window stays; SDL only lets go of it
  window = nullptr;
  if (window_is_foreign) release_foreign_window();
  window_is_foreign = false;
  SDL_Quit();
}

std::uint8_t read_keyboard_port() { return keyboard_port; }

bool quit_requested() { return window_closed || quit_signal_received() || foreign_window_gone(); }

void exit_process(int code) {
  finish_screenshots();
  SDL_Quit();  // closes the display connection if it is still open; harmless otherwise
  std::exit(code);
}
