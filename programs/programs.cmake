# The table of programs, each built from programs/<name>/, and the facts every place that shows
# one reads from here: its one-line description (menu entries, the screensaver settings, the
# Windows version resource, the software centres), its generic name (menu entries), the frame it
# is shown at standing still (the browser page started paused, the index's previews, its still
# picture) and the frame and crop its icons are cut from. BUMPFX_PROGRAMS, the one list of them,
# is the table's first column.

# bumpfx_program(NAME STILL-FRAME ICON-FRAME ICON-CROP GENERIC-NAME DESCRIPTION): one row; sets
# NAME_still_frame, NAME_icon_frame, NAME_icon_crop, NAME_generic_name and NAME_description where
# the table is included.
macro(bumpfx_program name still_frame icon_frame icon_crop generic_name description)
  list(APPEND BUMPFX_PROGRAMS ${name})
  set(${name}_still_frame ${still_frame})
  set(${name}_icon_frame ${icon_frame})
  set(${name}_icon_crop ${icon_crop})
  set(${name}_generic_name "${generic_name}")
  set(${name}_description "${description}")
endmacro()

# Still frames are telling ones, the light over the logo (bumpsoft starts dark). An icon is a
# lit letter: a crop (WIDTHxHEIGHT+LEFT+TOP in picture pixels, 1.2 times as wide as tall, so
# square on screen) of a frame with the light over it, held tight on one letter so it fills the
# small sizes: bumpxy's T in frame 3, the light above it so its outline falls dark; bumpdiag's U
# in frame 128, the light on it; bumpsoft's L with the light centred.
set(BUMPFX_PROGRAMS)
#              name      still  icon  icon crop
bumpfx_program(bumpxy    0      3     100x84+0+56     "Embossed stone lighting effect"
               "A noise surface with a low embossed logo lit by a sweeping light")
bumpfx_program(bumpdiag  0      128   100x84+47+54    "Diagonal relief lighting effect"
               "A noise surface with a high embossed logo lit through one diagonal slope")
bumpfx_program(bumpsoft  101    101   100x84+111+54   "Soft cushion lighting effect"
               "The logo as a soft cushion under a light spot that leaps across the screen")
# The sizes every icon is made in, for the package's icon theme and the Windows .ico.
set(BUMPFX_ICON_SIZES 16 24 32 48 64 128 256)
