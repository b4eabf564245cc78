// The crisp scale: how the 320x200 screen becomes the 4:3 picture (picture/layout.h) on the
// processor. A whole-number nearest-neighbour prescale followed by a linear scale, as a graphics
// processor's two texture passes give it, computed straight at the picture's size. The desktop
// host prepares a CrispScale when its picture changes size and runs it every frame; bumpshot runs
// it for every frame of a file at a chosen size. crisp_scale is the plain form;
// crisp_scale_streaming gives the same bytes at the cost of writing the picture once (its rows go
// out with streaming stores, and only two scaled rows are kept).
#pragma once

#include <cstdint>
#include <vector>

#include "core/screen_map.h"

// One output pixel along one axis: the two screen pixels it mixes and the weight of the second
// (0 to 256). Inside a screen pixel both are the same; only at a pixel edge do two mix.
struct ScaleTap {
  int first, second, weight;
};

// Taps for `output_size` pixels showing `screen_size` pixels prescaled by `factor`, sampled at
// pixel centres as a linear texture filter samples them.
std::vector<ScaleTap> scale_taps(int output_size, int screen_size, int factor);

struct CrispScale {
  int width = 0, height = 0;
  std::vector<ScaleTap> columns, rows;
  std::vector<int> edge_columns;         // the columns whose tap mixes two screen pixels
  std::vector<std::uint32_t> wide_rows;  // each screen row scaled to the picture's width
  // crisp_scale_streaming's own: the picture's columns in runs that show one screen column, and
  // two scaled rows (screen rows of even and odd number, each padded by a run's overshoot) with
  // the screen row each holds now (-1: none yet).
  struct ColumnRun {
    std::uint16_t screen_column, first, length;
  };
  std::vector<ColumnRun> column_runs;
  int row_stride = 0;
  std::vector<std::uint32_t> row_pair;
  int row_pair_holds[2] = {-1, -1};
};

// Sizes the scale for a picture of width x height pixels; costs an allocation, so only on resize.
void prepare_crisp_scale(CrispScale& scale, int width, int height);

// Writes the picture: `colours` are 32-bit pixels of the output's format, 8 bits per channel;
// `pixels` is the top-left pixel of the picture, `pitch` the bytes from one output row to the next.
void crisp_scale(CrispScale& scale, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                 std::uint8_t* pixels, int pitch);

// The same picture as crisp_scale, byte for byte, written once: for pictures that go straight to
// the window's memory, which nothing reads back. Where `unchanged_rows` is given, the picture
// rows drawn only from screen rows it marks (unchanged since the picture the memory already
// holds, with the same colours) are left as they are.
void crisp_scale_streaming(CrispScale& scale, const FrameBuffer& screen, const std::uint32_t (&colours)[256],
                           std::uint8_t* pixels, int pitch, const bool* unchanged_rows = nullptr);
