# Run by cpack once it has made the Debian package: writes mode 0644 into
# the header of each of the package's ar members (doc/packaging.md).

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# Each member's 60-byte header, after the archive's 8-byte magic:
#   name 16, date 12, owner 6, group 6, mode 8 (octal), size 10, "`\n" 2
# and then its content, padded to an even length.
function(bst_set_member_modes package)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  file(SIZE "${package}" end)
  set(header 8)
  while(header LESS end)
    file(READ "${package}" fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 10 size)
    string(STRIP "${size}" size)
    string(SUBSTRING "${fields}" 58 2 terminator)
    if(NOT size MATCHES "^[0-9]+$" OR NOT terminator STREQUAL "`\n")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    math(EXPR mode_field "${header} + 40")
    execute_process(
      COMMAND printf "%-8s" 100644
      COMMAND dd "of=${package}" bs=1 seek=${mode_field} conv=notrunc status=none
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR header "${header} + 60 + ${size} + ${size} % 2")
  endwhile()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  bst_set_member_modes("${package}")
endforeach()
