# Writes OUTPUT, a C++ source that defines window_icon_files() (window_icon.h) as the PNG files
# PICTURES (separated by commas, smallest first; none for a build without icons), their bytes
# compiled in.
# Run at build time: cmake -DOUTPUT=... -DPICTURES=... -P embed_icons.cmake
set(arrays "")
set(entries "")
set(number 0)
string(REPLACE "," ";" PICTURES "${PICTURES}")
foreach(picture IN LISTS PICTURES)
  file(READ ${picture} bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
         "\\1\n" bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char icon_${number}[] = {\n${bytes}};\n")
  string(APPEND entries "{icon_${number}, sizeof icon_${number}}, ")
  math(EXPR number "${number} + 1")
endforeach()
if(number EQUAL 0)
  set(body "  return {};\n")
else()
  set(body "  static constexpr EmbeddedPng files[] = {${entries}};\n  return files;\n")
endif()
set(source "// Made by host/sdl/embed_icons.cmake at build time.\n#include \"host/sdl/window_icon.h\"\n\n")
string(APPEND source "namespace {\n\n${arrays}\n}  // namespace\n\nstd::span<const EmbeddedPng> window_icon_files() {\n${body}}\n")
# Written only when it changes, so an unchanged icon compiles nothing again.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${source}" @ONLY)
