# Run by `cmake --install` (and CPack) for each file install_prefixed names in
# packaging/CMakeLists.txt: the configured file with its prefix mark made the prefix installed
# under now, escaped for roff where it is a manual page, compressed where it is one, installed.
# In: prefixed_source, prefixed_staged (the file written), prefixed_destination, prefixed_roff, prefixed_gzip.
set(prefixed_prefix "${CMAKE_INSTALL_PREFIX}")
if(prefixed_roff)
  string(REPLACE "-" "\\-" prefixed_prefix "${prefixed_prefix}")
endif()
file(READ "${prefixed_source}" prefixed_text)
string(REPLACE "@BUMPFX_INSTALL_PREFIX@" "${prefixed_prefix}" prefixed_text "${prefixed_text}")
file(WRITE "${prefixed_staged}" "${prefixed_text}")
if(prefixed_gzip)
  execute_process(COMMAND gzip -9nf "${prefixed_staged}" COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND prefixed_staged .gz)
endif()
if(NOT IS_ABSOLUTE "${prefixed_destination}")
  set(prefixed_destination "${CMAKE_INSTALL_PREFIX}/${prefixed_destination}")
endif()
file(INSTALL DESTINATION "${prefixed_destination}" TYPE FILE FILES "${prefixed_staged}")
