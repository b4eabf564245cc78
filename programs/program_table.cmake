# The table of programs (programs.cmake, included just before) made into what cannot read CMake:
# the C++ header programs/program_table.h (in the build tree's generated/ folder, through the
# target bumpfx_program_table), and the functions the manual pages and the web index are written
# with. Every list of the programs outside the table comes from here.

# bumpfx_join(OUTPUT CONJUNCTION ITEM...): the items as a sentence lists them, "a, b or c".
function(bumpfx_join output conjunction)
  set(items ${ARGN})
  list(POP_BACK items last)
  if(items)
    list(JOIN items ", " text)
    set(last "${text} ${conjunction} ${last}")
  endif()
  set(${output} "${last}" PARENT_SCOPE)
endfunction()

# bumpfx_each_program(OUTPUT TEMPLATE): TEMPLATE written once for each program in the table's
# order and joined, with @PROGRAM@, @PROGRAM_DISPLAY_NAME@, @PROGRAM_FLASH_WARNING@ and
# @PROGRAM_<FACT>@ for each fact of its row (@PROGRAM_DESCRIPTION@, ...) replaced. A new fact is
# in every template at once.
function(bumpfx_each_program output template)
  set(text "")
  foreach(PROGRAM ${BUMPFX_PROGRAMS})
    foreach(fact ${BUMPFX_PROGRAM_FACTS} DISPLAY_NAME FLASH_WARNING)
      string(TOLOWER ${fact} variable)
      set(PROGRAM_${fact} "${${PROGRAM}_${variable}}")
    endforeach()
    string(CONFIGURE "${template}" piece @ONLY)
    string(APPEND text "${piece}")
  endforeach()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# bumpfx_roff_names(OUTPUT CONJUNCTION AFTER): the programs' names in bold as a manual page's
# sentence lists them, "a, b CONJUNCTION c" with AFTER (punctuation, or "") right after the last.
function(bumpfx_roff_names output conjunction after)
  set(names ${BUMPFX_PROGRAMS})
  list(POP_BACK names last)
  set(text "")
  if(names)
    list(POP_BACK names second_last)
    foreach(name ${names})
      string(APPEND text ".BR ${name} ,\n")
    endforeach()
    string(APPEND text ".B ${second_last}\n${conjunction}\n")
  endif()
  if(after STREQUAL "")
    string(APPEND text ".B ${last}")
  else()
    string(APPEND text ".BR ${last} ${after}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# bumpfx_roff_bold_names(OUTPUT TEXT): TEXT with every program's name in it set in bold.
function(bumpfx_roff_bold_names output text)
  list(JOIN BUMPFX_PROGRAMS "|" names)
  string(REGEX REPLACE "(^|[ (])(${names})([ .,;:)]|$)" "\\1\\\\fB\\2\\\\fR\\3" text "${text}")
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

bumpfx_each_program(PROGRAM_INCLUDES "#include \"programs/@PROGRAM@/@PROGRAM@.h\"\n")
bumpfx_each_program(PROGRAM_POINTERS "&@PROGRAM@::program, ")
string(REGEX REPLACE ", $" "" PROGRAM_POINTERS "${PROGRAM_POINTERS}")
bumpfx_join(PROGRAM_CHOICES or ${BUMPFX_PROGRAMS})
# The names the screensaver lists show, as a sentence lists them: "A, B and C".
bumpfx_each_program(display_names "@PROGRAM_DISPLAY_NAME@;")
bumpfx_join(BUMPFX_DISPLAY_NAMES and ${display_names})
configure_file(${CMAKE_CURRENT_LIST_DIR}/program_table.h.in
               ${PROJECT_BINARY_DIR}/generated/programs/program_table.h @ONLY)
add_library(bumpfx_program_table INTERFACE)
target_include_directories(bumpfx_program_table INTERFACE ${PROJECT_BINARY_DIR}/generated)
