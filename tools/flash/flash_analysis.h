// The flash analysis: a program's exact frames, fed in order with the palette they are shown in,
// measured against the general-flash and red-flash thresholds of the web accessibility
// guidelines. flash_check feeds it the programs' frames from the memory host; its tests feed it
// hand-made sequences whose answer is known.
//
// The viewing it assumes: the 320x200 picture shown 4:3 on a 1024x768 screen at the usual
// distance, where a 10-degree field of view is 341x256 screen pixels, so 3.2 screen pixels to a
// frame pixel across and 3.84 down, and a field is 107x67 frame pixels (106.6 x 66.7, rounded).
// A transition is a change of relative luminance (sRGB) of 0.1 or more between a rise's or a
// fall's extremes, the darker of them below 0.8; a red transition is a change of more than 0.2
// in CIE 1976 UCS chromaticity to or from a saturated red (R/(R+G+B) >= 0.8). A flash is a pair
// of opposing transitions. A one-second window fails when more than a quarter of some field is
// made of pixels each making more than three flashes (seven transitions or more) in it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/screen_map.h"
#include "picture/palette_dac.h"

constexpr int kFieldWidth = 107;  // frame pixels across a 10-degree field
constexpr int kFieldHeight = 67;  // frame pixels down it
constexpr int kFieldPixels = kFieldWidth * kFieldHeight;
constexpr int kTransitionsOverLimit = 7;  // more than three flashes in the window

// Relative luminance (0 to 1) of an 8-bit sRGB colour.
double relative_luminance(Colour8 colour);
// Whether a colour is a saturated red, R/(R+G+B) >= 0.8 (black is not).
bool saturated_red(Colour8 colour);

// How one kind of flash (general or red) fares in one window.
struct FieldVerdict {
  double share = 0;          // the largest share of a field made of pixels over the limit
  int left = 0, top = 0;     // that field's top-left frame pixel
  int most_transitions = 0;  // the most transitions one pixel of the frame makes in the window
  bool over() const { return share > 0.25; }
  double most_flashes() const { return most_transitions / 2.0; }
};

// The worst window of a sequence at one rate: the one whose general (or, equal there, red)
// verdict is worst.
struct WindowReport {
  int window_frames = 0;  // frame changes a one-second window holds at this rate
  int first_change = 0;   // the worst window's first frame change (change k leads to frame k)
  FieldVerdict general, red;
  bool over() const { return general.over() || red.over(); }
};

// The transitions of a sequence, frame by frame. Feed every frame in order; then ask for reports.
class FlashAnalysis {
 public:
  FlashAnalysis();
  void add_frame(const FrameBuffer& frame, const Palette8& palette);
  int frames() const { return frames_; }

  // The worst one-second window when frames follow at `frames_per_second` (70.086 at the
  // programs' own pace, half that at speed 0.5): only time stretches, so the transitions stay.
  WindowReport worst_window(double frames_per_second) const;
  // The most frame changes a one-second window may hold, up to `longest`, with no window of
  // this sequence over the limit (0 when even one change is too many): the highest rate at
  // which it passes is that many frames a second.
  int longest_passing_window(int longest) const;

 private:
  struct PixelState {
    float extreme;          // the luminance of the rise's peak or the fall's trough so far
    float low, high;        // before the first transition: the extremes seen
    std::int8_t direction;  // +1 after a rise, -1 after a fall, 0 before the first
    float u, v;             // chromaticity (CIE 1976 UCS) of the colour the red test measures from
    bool anchor_red;        // whether that colour is a saturated red
  };
  WindowReport worst_window_of(int window_frames) const;

  int frames_ = 0;
  std::vector<PixelState> pixels_;
  // Per frame change, one bit a pixel for a general and one for a red transition.
  std::vector<std::vector<std::uint64_t>> general_, red_;
};

// A window's frame changes at a rate: the most changes one second can hold, spaced 1/rate apart.
int window_frames_at(double frames_per_second);
