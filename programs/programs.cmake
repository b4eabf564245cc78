# The table of programs, each built from programs/<name>/, and the facts every place that shows
# one reads from here. BUMPFX_PROGRAMS, the one list of them, is the rows' names in this order;
# programs/program_table.cmake makes of the table what C++, the web index and the manual pages
# read, and ./dev reads the names from this file itself (it runs before CMake), so each row opens
# with `bumpfx_program(NAME` on a line of its own.
#
# The facts of a row, each a keyword and its value; NAME_<fact in lower case> holds it where the
# table is included:
#   STILL_FRAME   the frame it is shown at standing still (the browser page started paused, the
#                 index's previews, its still picture)
#   ICON_FRAME, ICON_CROP   the frame its icons are cut from and the crop (WIDTHxHEIGHT+LEFT+TOP
#                 in picture pixels)
#   ICON_LETTER   the letter the crop shows, drawn by hand at the sizes too small to shrink it to
#   GENERIC_NAME  what it is, for menu entries
#   DESCRIPTION   one line (menu entries, the screensaver settings, the Windows version resource,
#                 the software centres, the web index)
#   DETAILS       a sentence or two on how it is made, for the manual page (a program's name in it
#                 is set in bold there)
#   CALM_SPEED    the fastest speed, a share of the 70.086 Hz rate rounded down to a quarter, at
#                 which flash_check finds no one-second window over the general-flash and
#                 red-flash limits (docs/behaviour.md); 1 when it is under them at its own rate.
#                 Below 1, NAME_flash_warning is the sentence every description of it carries
#                 (the pages, the manual, the package, the screensaver settings, README.txt).
# A new fact is one more word in BUMPFX_PROGRAM_FACTS and one more line in every row.
set(BUMPFX_PROGRAM_FACTS STILL_FRAME ICON_FRAME ICON_CROP ICON_LETTER GENERIC_NAME DESCRIPTION DETAILS CALM_SPEED)

# bumpfx_program(NAME FACT VALUE...): one row. Also sets NAME_display_name, the name capitalised
# as the screensaver lists of xscreensaver and Windows show it, and NAME_flash_warning (empty for
# a program that does not flash over the limit).
function(bumpfx_program name)
  cmake_parse_arguments(PARSE_ARGV 1 row "" "${BUMPFX_PROGRAM_FACTS}" "")
  if(row_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "programs.cmake: ${name} has what is no fact: ${row_UNPARSED_ARGUMENTS}")
  endif()
  foreach(fact ${BUMPFX_PROGRAM_FACTS})
    if(NOT DEFINED row_${fact})
      message(FATAL_ERROR "programs.cmake: ${name} has no ${fact}")
    endif()
    string(TOLOWER ${fact} variable)
    set(${name}_${variable} "${row_${fact}}" PARENT_SCOPE)
  endforeach()
  string(SUBSTRING ${name} 0 1 first_letter)
  string(SUBSTRING ${name} 1 -1 other_letters)
  string(TOUPPER ${first_letter} first_letter)
  set(${name}_display_name "${first_letter}${other_letters}" PARENT_SCOPE)
  set(warning "")
  if(NOT row_CALM_SPEED STREQUAL "1")
    set(warning "Flashes more than three times a second over much of the screen (a seizure risk for \
photosensitive viewers). At ${row_CALM_SPEED} of its speed or slower it stays under the limit.")
  endif()
  set(${name}_flash_warning "${warning}" PARENT_SCOPE)
  set(BUMPFX_PROGRAMS ${BUMPFX_PROGRAMS} ${name} PARENT_SCOPE)
endfunction()

# Still frames are telling ones, the light over the logo (bumpsoft starts dark). An icon is a
# lit letter: a crop 1.2 times as wide as tall, so square on screen, of a frame with the light
# over it, held tight on one letter so it fills the small sizes: bumpxy's T in frame 3, the light
# above it so its outline falls dark; bumpdiag's U in frame 128, the light on it; bumpsoft's L
# with the light centred.
set(BUMPFX_PROGRAMS)
bumpfx_program(bumpxy
  STILL_FRAME 0
  ICON_FRAME 3
  ICON_CROP 100x84+0+56
  ICON_LETTER T
  GENERIC_NAME "Embossed stone lighting effect"
  DESCRIPTION "A noise surface with a low embossed logo lit by a sweeping light"
  DETAILS "A noise surface with a low embossed logo, lit through separate horizontal and vertical \
slopes; the light follows a path driven by two angles."
  CALM_SPEED 0.75)
bumpfx_program(bumpdiag
  STILL_FRAME 0
  ICON_FRAME 128
  ICON_CROP 100x84+47+54
  ICON_LETTER U
  GENERIC_NAME "Diagonal relief lighting effect"
  DESCRIPTION "A noise surface with a high embossed logo lit through one diagonal slope"
  DETAILS "A noise surface with a high embossed logo, lit through one diagonal slope used for both \
axes; the light follows the same path as in bumpxy."
  CALM_SPEED 0.75)
bumpfx_program(bumpsoft
  STILL_FRAME 101
  ICON_FRAME 101
  ICON_CROP 100x84+111+54
  ICON_LETTER L
  GENERIC_NAME "Soft cushion lighting effect"
  DESCRIPTION "The logo as a soft cushion under a light spot that leaps across the screen"
  DETAILS "The logo alone, smoothed into a soft cushion on flat ground, lit by a light on a path \
driven by one angle."
  CALM_SPEED 0.5)
# The sizes every icon is made in, for the package's icon theme and the Windows .ico.
set(BUMPFX_ICON_SIZES 16 24 32 48 64 128 256)
