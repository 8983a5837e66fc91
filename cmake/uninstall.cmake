# Installed as PREFIX/share/bst-get-size/uninstall.cmake, for `cmake -P`:
# removes what installs into PREFIX put there, as the record beside it
# lists it, then the record and itself (doc/packaging.md).

cmake_policy(VERSION 3.25)
set(record "${CMAKE_CURRENT_LIST_DIR}/install-record.txt")
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH prefix)
cmake_path(GET prefix PARENT_PATH prefix)
# Each message starts with a space, which keeps CMake from wrapping it.
# 1.3.0's uninstall was this file in the source tree, where it has no record.
if(NOT CMAKE_CURRENT_LIST_DIR MATCHES "/share/bst-get-size$")
  message(FATAL_ERROR " Nothing removed: run the uninstall that the install put under its prefix:\n\
 sudo cmake -P /usr/local/share/bst-get-size/uninstall.cmake, or for ~/.local\n\
 cmake -P ~/.local/share/bst-get-size/uninstall.cmake")
elseif(NOT EXISTS "${record}")
  message(FATAL_ERROR " Nothing removed: no install into ${prefix} is recorded in\n ${record}")
endif()

# As root, only a record that no one else can write: the record and each
# folder on its way root's, and writable by no one else unless sticky.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(uid EQUAL 0)
  file(REAL_PATH "${record}" real_record)
  set(path "${real_record}")
  set(paths "${path}")
  while(NOT path STREQUAL "/")
    cmake_path(GET path PARENT_PATH path)
    list(APPEND paths "${path}")
  endwhile()
  foreach(path IN LISTS paths)
    execute_process(COMMAND stat -c "%U %A" -- "${path}" OUTPUT_VARIABLE stat
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "^[^ ]+" owner "${stat}")
    if(stat MATCHES "^root (.....w|........w)" AND NOT stat MATCHES "[tT]$")
      set(advice "make it writable by root alone with\n sudo chmod go-w ${path}")
    elseif(NOT owner STREQUAL "root" AND path STREQUAL real_record)
      set(advice "${owner} installed it: run the uninstall as ${owner}, without sudo")
    elseif(NOT owner STREQUAL "root")
      set(advice "root installed it in ${owner}'s folder: give it to ${owner} with\n\
 sudo chown -R ${owner}: ${prefix}\n then run the uninstall as ${owner}, without sudo")
    else()
      continue()
    endif()
    message(FATAL_ERROR " Nothing removed: as root, the uninstall acts only on a record that\n"
      " no one but root can write; not so (owner, mode, path):\n ${stat} ${path}\n ${advice}")
  endforeach()
endif()

# Every entry before anything is removed: within the prefix, by its normal
# path and by the real path of its folder. What is to go: each file that
# still has its recorded hash, then the record and this script; and the
# folders, deepest first.
file(STRINGS "${record}" entries)
file(REAL_PATH "${prefix}" real_prefix)
set(outside "")
set(files "")
set(folders "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(folder|file ([0-9a-f]+)) (/.*)$")
    message(FATAL_ERROR " Nothing removed: ${record} holds a line that is no entry:\n ${entry}")
  endif()
  set(path "${CMAKE_MATCH_3}")
  set(recorded "${CMAKE_MATCH_2}")
  cmake_path(NORMAL_PATH path OUTPUT_VARIABLE normal)
  cmake_path(IS_PREFIX prefix "${path}" within)
  cmake_path(GET path PARENT_PATH parent)
  if(within AND NOT path STREQUAL prefix AND IS_DIRECTORY "${parent}")
    file(REAL_PATH "${parent}" parent)
    cmake_path(IS_PREFIX real_prefix "${parent}" within)
  endif()
  if(NOT within OR NOT normal STREQUAL path)
    string(APPEND outside "\n ${path}")
  elseif(recorded STREQUAL "")
    list(APPEND folders "${path}")
  elseif(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(STATUS "Already gone: ${path}")
  else()
    file(SHA256 "${path}" hash)
    if(hash STREQUAL recorded)
      list(APPEND files "${path}")
    else()
      message(STATUS "Left in place, changed since the install: ${path}")
    endif()
  endif()
endforeach()
if(outside)
  message(FATAL_ERROR " Nothing removed: ${record} names what lies outside ${prefix}:${outside}")
endif()
list(APPEND files "${record}" "${CMAKE_CURRENT_LIST_FILE}")
list(SORT folders ORDER DESCENDING)

# Nothing is removed unless each file's folder may be written, so that an
# uninstall without the rights it needs changes nothing.
foreach(path IN LISTS files)
  cmake_path(GET path PARENT_PATH folder)
  execute_process(COMMAND test -w "${folder}" RESULT_VARIABLE locked)
  if(locked)
    execute_process(COMMAND stat -c %U -- "${folder}" OUTPUT_VARIABLE owner
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND id -un OUTPUT_VARIABLE me OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(owner STREQUAL "root")
      set(advice "run the uninstall with sudo")
    elseif(owner STREQUAL me)
      set(advice "make the folder writable for you with chmod u+w ${folder}")
    else()
      set(advice "run the uninstall as ${owner}, the folder's owner")
    endif()
    message(FATAL_ERROR " Nothing removed: you may not remove ${path}; ${advice}")
  endif()
endforeach()

# What fails all the same is named, and the status is 1. Where a file stays,
# so do the record and this script, to be run again.
set(failed FALSE)
foreach(path IN LISTS files)
  if(failed AND path STREQUAL record)
    message(FATAL_ERROR " Not all removed: the record and the uninstall stay, to be run again")
  endif()
  # -f: never a question on a terminal, whatever the file's mode.
  execute_process(COMMAND rm -f -- "${path}" RESULT_VARIABLE failed_now
                  ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed_now)
    message(" ${why}")
    set(failed TRUE)
  else()
    message(STATUS "Removed: ${path}")
  endif()
endforeach()
# Each only when empty: rmdir refuses any other.
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}")
    execute_process(COMMAND rmdir -- "${folder}" RESULT_VARIABLE failed_now
                    ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
    file(GLOB held LIST_DIRECTORIES true "${folder}/*")
    if(NOT failed_now)
      message(STATUS "Removed: ${folder}/")
    elseif(held)
      message(STATUS "Left in place, not empty: ${folder}")
    else()
      message(" ${why}")
      set(failed TRUE)
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR " Not all removed: see above")
endif()
