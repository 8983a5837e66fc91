# Removes what `cmake --install` from a build folder put under a prefix,
# as the build folder's record of those installs lists it, and the folders
# that they created, once they are empty; whatever else ran in between. A
# file that changed since it was installed is left in place.
#
#   cmake [-D PREFIX=DIR] [-D BUILD=DIR] -P cmake/uninstall.cmake
#
# PREFIX is the prefix installed into, by default the one that the build
# folder was configured with; BUILD the build folder installed from, by
# default build/ in the source tree. DESTDIR is honoured as the install
# honours it.

cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake")

# cmake reads -D only before -P: what follows the script is handed to it
# unread, and an uninstall that went on without it could empty the wrong
# prefix.
block()
  set(command "${CMAKE_ARGV0}")
  set(after "")
  set(script "")
  set(previous "")
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(index RANGE 1 ${last})
    set(argument "${CMAKE_ARGV${index}}")
    if(NOT script STREQUAL "")
      list(APPEND after "${argument}")
    elseif(previous STREQUAL "-P")
      set(script "${argument}")
    elseif(NOT argument STREQUAL "-P")
      list(APPEND command "${argument}")
    endif()
    set(previous "${argument}")
  endforeach()
  if(after)
    list(APPEND command ${after} -P "${script}")
    list(JOIN command " " command)
    list(JOIN after " " after)
    # The leading spaces keep CMake from wrapping the text, which would
    # split a long path across lines.
    message(FATAL_ERROR " Nothing removed: cmake hands what follows -P SCRIPT to the script\n"
      " unread, so \"${after}\" would have gone unheeded. Give it before -P:\n"
      "   ${command}")
  endif()
endblock()

if(NOT DEFINED BUILD)
  set(BUILD "${CMAKE_CURRENT_LIST_DIR}/../build")
endif()
cmake_path(ABSOLUTE_PATH BUILD NORMALIZE)
if(NOT EXISTS "${BUILD}/CMakeCache.txt")
  message(FATAL_ERROR " Nothing removed: no build folder at ${BUILD} (-D BUILD=DIR names another).\n"
    " An install is recorded in the build folder it was made from. To uninstall\n"
    " after that folder is gone, configure and build it again and install from\n"
    " it into the same prefix, which records the files again; then uninstall.")
endif()

if(NOT DEFINED PREFIX)
  file(STRINGS "${BUILD}/CMakeCache.txt" PREFIX REGEX "^CMAKE_INSTALL_PREFIX:[A-Z]+=")
  string(REGEX REPLACE "^[^=]*=" "" PREFIX "${PREFIX}")
endif()
bst_install_destination(destination "${PREFIX}")
bst_install_record_path(record "${BUILD}/installs" "${destination}")
if(NOT EXISTS "${record}")
  message(FATAL_ERROR " No install into ${destination} is recorded in ${BUILD}\n"
    " Nothing was installed there from that build folder, or it was uninstalled\n"
    " since. To uninstall what a build folder now gone installed there, install\n"
    " into the same prefix from a fresh build, which records the files again;\n"
    " then uninstall.")
endif()
bst_read_install_record(installed "${record}")

foreach(entry IN LISTS installed_files)
  string(REGEX MATCH "^([^ ]+) (.+)$" entry "${entry}")
  set(hash "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(STATUS "Already gone: ${path}")
    continue()
  endif()
  file(SHA256 "${path}" now)
  if(NOT now STREQUAL hash)
    message(STATUS "Left in place, changed since the install: ${path}")
    continue()
  endif()
  message(STATUS "Removing: ${path}")
  file(REMOVE "${path}")
endforeach()

# Deepest first, each only when empty: rmdir refuses any other.
list(SORT installed_folders ORDER DESCENDING)
foreach(folder IN LISTS installed_folders)
  if(IS_DIRECTORY "${folder}")
    execute_process(COMMAND rmdir -- "${folder}" RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      message(STATUS "Left in place, not empty: ${folder}")
    else()
      message(STATUS "Removing: ${folder}/")
    endif()
  endif()
endforeach()

file(REMOVE "${record}")
