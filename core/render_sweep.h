// The renderer of bumpxy and bumpdiag: every pixel of rows 1 to 199, columns 1 to 319 shows the
// light map at its own position shifted by the light and by its two slopes, or 0 where that
// column or row lies outside the map. The plain loop is the reference; the vector twins beside
// it must give its bytes exactly, and render_sweep runs the fastest one this processor has.
#pragma once

#include "compat.h"
#include "screen_map.h"
#include "sweep_light.h"

// Draws one frame; row 0 and column 0 are not written. Called by the sweep programs' frame step.
void render_sweep(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x, const SlopeMap& slopes_y,
                  const RowOffsetTable& rows, LightPosition position);

// The same frame, one pixel at a time: the plain loop every faster implementation must match.
void render_sweep_reference(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                            const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position);

// The vector twins take the dispatcher's arguments, so any of them can stand in for it, but
// compute the reference's index, 320*v + u, with a multiply in 16-bit lanes instead of the row
// table: it wraps there, but only matters where the pixel is inside, and there it is at most 63999.

#if BUMPFX_X86_64

// 16 pixels per step in 128-bit registers; any x86-64.
void render_sweep_sse2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position);

// The same in 256-bit registers; call only when cpu_has_avx2().
void render_sweep_avx2(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position);

#endif

#if BUMPFX_ARM64

// 16 pixels per step in NEON registers, the index in 16-bit lanes as in the x86-64 twins; any arm64.
void render_sweep_neon(FrameBuffer& screen, const LightMap& light, const SlopeMap& slopes_x,
                       const SlopeMap& slopes_y, const RowOffsetTable& rows, LightPosition position);

#endif
