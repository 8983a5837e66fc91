# What `cmake --install` puts under the prefix: the programs, their manual
# pages, the copyright file and the changelog, by CMake's own install,
# between InstallStart.cmake (the checks and the folders) and
# InstallFinish.cmake (the strip, the record and the uninstall).

set(bst_programs bst-get-size)

# Each file by its path under the prefix; its source is the build folder's
# file of the same name.
set(bst_files ${CMAKE_INSTALL_DOCDIR}/copyright ${CMAKE_INSTALL_DOCDIR}/changelog.gz)
foreach(program IN LISTS bst_programs)
  list(PREPEND bst_files ${CMAKE_INSTALL_BINDIR}/${program})
  list(APPEND bst_files ${CMAKE_INSTALL_MANDIR}/man1/${program}.1.gz)
endforeach()

# Read by both steps, with the prefix that the install is given.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install-settings.cmake @ONLY CONTENT [[
cmake_policy(VERSION 3.25)
set(bst_build "@PROJECT_BINARY_DIR@")
set(bst_source "@PROJECT_SOURCE_DIR@")
set(bst_objcopy "@CMAKE_OBJCOPY@")
set(bst_files "@bst_files@")
set(bst_programs "@bst_files@")
list(FILTER bst_programs INCLUDE REGEX "^@CMAKE_INSTALL_BINDIR@/")
# A package's staged install, by cpack or into a DESTDIR, records nothing:
# what it makes is dpkg's business. A DESTDIR of / is no stage.
set(bst_prefix "$ENV{DESTDIR}/${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH bst_prefix NORMALIZE)
string(REGEX REPLACE "(.)/$" "\\1" bst_prefix "${bst_prefix}")
get_property(bst_role GLOBAL PROPERTY CMAKE_ROLE)
set(bst_staged FALSE)
if(bst_role STREQUAL "CPACK" OR NOT "$ENV{DESTDIR}" MATCHES "^/*$")
  set(bst_staged TRUE)
endif()
set(bst_share "${bst_prefix}/share/bst-get-size")
set(bst_record "${bst_share}/install-record.txt")
# The folders that an install into this prefix is making, noted before it
# makes them, so that a run stopped before the record was written leaves
# them known to the next.
string(SHA1 bst_key "${bst_prefix}")
set(bst_note "${bst_build}/install-folders-${bst_key}.txt")
]])

function(bst_install_step script)
  install(CODE "block()
  include(\"${PROJECT_BINARY_DIR}/install-settings.cmake\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/checks.cmake\")
  include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}\")
endblock()")
endfunction()

# For CMake's own install too: the prefix made absolute from where the
# install runs, and normalized, since CMake would make the folder that a
# ".." steps out of; CMake reads --prefix / as empty. Without
# CMAKE_INSTALL_ALWAYS, CMake passes over a file as old as the one in place,
# whatever its bytes.
install(CODE [[
if(CMAKE_INSTALL_PREFIX STREQUAL "")
  set(CMAKE_INSTALL_PREFIX /)
endif()
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE)
set(ENV{CMAKE_INSTALL_ALWAYS} 1)
]])
bst_install_step(InstallStart.cmake)
foreach(file IN LISTS bst_files)
  cmake_path(GET file PARENT_PATH folder)
  cmake_path(GET file FILENAME name)
  if(folder STREQUAL CMAKE_INSTALL_BINDIR)
    # As a program rather than a target, so that CMake does not strip it:
    # InstallFinish.cmake does, and sees whether that worked.
    install(PROGRAMS ${PROJECT_BINARY_DIR}/${name} DESTINATION ${folder})
  else()
    install(FILES ${PROJECT_BINARY_DIR}/${name} DESTINATION ${folder})
  endif()
endforeach()
bst_install_step(InstallFinish.cmake)
