# Installed as PREFIX/share/bst-get-size/uninstall.cmake, for `cmake -P`:
# removes what installs into PREFIX put there, as the record beside it
# lists it, then the record, the checks beside it and itself
# (doc/packaging.md).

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

include("${CMAKE_CURRENT_LIST_DIR}/checks.cmake")

# As root, only a record that no one else can change.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(uid EQUAL 0)
  bst_untrusted_by_root("${record}" untrusted)
  if(untrusted)
    file(REAL_PATH "${record}" real_record)
    string(REGEX MATCH "^[^ ]+ [^ ]+" stat "${untrusted}")
    string(REGEX REPLACE "^[^ ]+ [^ ]+ " "" path "${untrusted}")
    string(REGEX MATCH "^[^ ]+" owner "${untrusted}")
    if(owner STREQUAL "root")
      set(advice "make it writable by root alone with\n sudo chmod go-w ${path}")
    elseif(path STREQUAL real_record)
      set(advice "${owner} installed it: run the uninstall as ${owner}, without sudo")
    else()
      set(advice "root installed it in ${owner}'s folder: give it to ${owner} with\n\
 sudo chown -R ${owner}: ${prefix}\n then run the uninstall as ${owner}, without sudo")
    endif()
    message(FATAL_ERROR " Nothing removed: as root, the uninstall acts only on a record that\n"
      " no one but root can write; not so (owner, mode, path):\n ${stat} ${path}\n ${advice}")
  endif()
endif()

# Every entry before anything is removed: normalized, and within the prefix
# by the real path of its folder, which either spelling of a prefix reached
# through a symbolic link gives. What is to go: each file that is still the
# file it was installed as, then the record, the checks and this script, and
# any file that an install left half-written beside them; and the folders,
# deepest first. Nothing of a Debian package's.
file(STRINGS "${record}" entries)
file(REAL_PATH "${prefix}" real_prefix)
set(outside "")
set(files "")
set(folders "")
set(real_files "")
set(real_folders "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(folder|file ([0-9a-f]+)) (/.*)$")
    message(FATAL_ERROR " Nothing removed: ${record} holds a line that is no entry:\n ${entry}")
  endif()
  set(path "${CMAKE_MATCH_3}")
  set(recorded "${CMAKE_MATCH_2}")
  cmake_path(NORMAL_PATH path OUTPUT_VARIABLE normal)
  cmake_path(GET path PARENT_PATH parent)
  cmake_path(GET path FILENAME name)
  bst_real_path("${parent}" real)
  string(REGEX REPLACE "/$" "" real "${real}")
  set(real "${real}/${name}")
  cmake_path(IS_PREFIX real_prefix "${real}" within)
  if(NOT within OR NOT normal STREQUAL path)
    string(APPEND outside "\n ${path}")
    continue()
  endif()
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    execute_process(COMMAND stat -c %F -- "${path}" OUTPUT_VARIABLE type
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "^directory$" "folder" type "${type}")
  else()
    set(type "")
  endif()
  if(recorded STREQUAL "" AND type STREQUAL "folder")
    list(APPEND folders "${path}")
    list(APPEND real_folders "${real}")
  elseif(recorded STREQUAL "" AND type)
    message(STATUS "Left in place, now a ${type}: ${path}")
  elseif(recorded STREQUAL "")
  elseif(NOT type)
    message(STATUS "Already gone: ${path}")
  elseif(NOT type MATCHES "^regular (empty )?file$")
    message(STATUS "Left in place, now a ${type}: ${path}")
  else()
    file(SHA256 "${path}" hash)
    if(hash STREQUAL recorded)
      list(APPEND files "${path}")
      list(APPEND real_files "${real}")
    else()
      message(STATUS "Left in place, changed since the install: ${path}")
    endif()
  endif()
endforeach()
if(outside)
  message(FATAL_ERROR " Nothing removed: ${record} names what lies outside ${prefix}:${outside}")
endif()
bst_owned_by_packages(owned ${real_files} ${real_folders})
foreach(kind IN ITEMS files folders)
  set(kept "")
  foreach(path real IN ZIP_LISTS ${kind} real_${kind})
    string(FIND "${owned}" ": ${real}\n" at)
    if(at GREATER -1)
      message(STATUS "Left in place, a Debian package's: ${path}")
    else()
      list(APPEND kept "${path}")
    endif()
  endforeach()
  set(${kind} ${kept})
endforeach()
foreach(name IN ITEMS install-record.txt.new uninstall.cmake.new checks.cmake.new
                      bst-get-size.stripped.new)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${name}")
    list(APPEND files "${CMAKE_CURRENT_LIST_DIR}/${name}")
  endif()
endforeach()
list(APPEND files "${record}" "${CMAKE_CURRENT_LIST_DIR}/checks.cmake" "${CMAKE_CURRENT_LIST_FILE}")
list(SORT folders ORDER DESCENDING)

# Nothing is removed unless each file's folder may be written, so that an
# uninstall without the rights it needs changes nothing.
foreach(path IN LISTS files)
  cmake_path(GET path PARENT_PATH folder)
  bst_why_unwritable("${folder}" "the uninstall" "" why)
  if(why)
    message(FATAL_ERROR " Nothing removed: you may not remove ${path}:\n ${why}")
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
endforeach()
if(failed)
  message(FATAL_ERROR " Not all removed: see above")
endif()
