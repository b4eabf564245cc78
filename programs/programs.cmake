# The table of programs, each built from programs/<name>/, and the facts every place that shows
# one reads from here: its one-line description (menu entries, the screensaver settings, the
# Windows version resource), the frame it is shown at standing still (the browser page started
# paused, the index's previews, its still picture) and the frame its icons are cut from.
# BUMPFX_PROGRAMS, the one list of them, is the table's first column.

# bumpfx_program(NAME STILL-FRAME ICON-FRAME DESCRIPTION): one row; sets NAME_still_frame,
# NAME_icon_frame and NAME_description where the table is included.
macro(bumpfx_program name still_frame icon_frame description)
  list(APPEND BUMPFX_PROGRAMS ${name})
  set(${name}_still_frame ${still_frame})
  set(${name}_icon_frame ${icon_frame})
  set(${name}_description "${description}")
endmacro()

# Still frames are telling ones, the light over the logo (bumpsoft starts dark); in frame 3 the
# light stands over the left of the logo, where the icons are cut.
set(BUMPFX_PROGRAMS)
#              name      still  icon  description
bumpfx_program(bumpxy    0      3     "A noise surface with a low embossed logo lit by a sweeping light")
bumpfx_program(bumpdiag  0      3     "A noise surface with a high embossed logo lit through one diagonal slope")
bumpfx_program(bumpsoft  101    3     "The logo alone as a soft cushion, lit by a light on a one-angle path")
