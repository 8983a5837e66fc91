# Run by cpack once it has made the Debian package: writes mode 0644 into
# the header of each of the package's ar members (doc/packaging.md). After
# the 8-byte magic, each member is a 60-byte header (name 16, date 12, owner
# 6, group 6, mode 8 in octal, size 10, "`\n") and its content, padded to
# an even length.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(SIZE "${package}" end)
    set(header 8)
    while(header LESS end)
      math(EXPR size "${header} + 48")
      file(READ "${package}" size OFFSET ${size} LIMIT 12)
      if(NOT size MATCHES "^([0-9]+) *`\n$")
        message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
      endif()
      math(EXPR mode "${header} + 40")
      math(EXPR header "${header} + 60 + ${CMAKE_MATCH_1} + ${CMAKE_MATCH_1} % 2")
      execute_process(COMMAND printf "%-8s" 100644
        COMMAND dd "of=${package}" bs=1 seek=${mode} conv=notrunc status=none
        COMMAND_ERROR_IS_FATAL ANY)
    endwhile()
  endforeach()
endif()
