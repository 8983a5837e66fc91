# What `cmake --install` runs: one check of every path that it writes, then the
# record, naming each folder and file before it is made or copied, the
# uninstall beside it, the folders, the files. Stopped, it completes run again.
cmake_policy(VERSION 3.25)
set(bst_nothing "Nothing installed")
set(bst_otherwise "install into another prefix")
include("${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake")
foreach(spelling IN ITEMS "${CMAKE_INSTALL_PREFIX}" "$ENV{DESTDIR}")
  if(spelling MATCHES "[][;\\]|(^|/)~")
    bst_refuse("${spelling}: CMake cannot carry a ;, [, ] or \\, and a ~ means the\n\
 home folder only at the start of a word, as in --prefix ~/.local")
  endif()
endforeach()
# The prefix, absolute from where this runs (CMake reads --prefix / as empty).
# A DESTDIR that is / by its real path, as "/." is, is a direct install; any
# other, or cpack's, makes a package's tree, which records nothing.
if(CMAKE_INSTALL_PREFIX STREQUAL "")
  set(CMAKE_INSTALL_PREFIX /)
endif()
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE)
set(prefix "$ENV{DESTDIR}/${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
get_filename_component(stage "$ENV{DESTDIR}/" REALPATH) # no warning if missing
get_property(role GLOBAL PROPERTY CMAKE_ROLE)
string(COMPARE NOTEQUAL "${role} ${stage}" "SCRIPT /" staged)
get_filename_component(real "${prefix}" REALPATH)
if(NOT staged AND real MATCHES "^/(usr)?$")
  bst_refuse("${prefix} is where Debian's packages live, dpkg's alone to change:\n\
 install into /usr/local, the default, or into ~/.local")
endif()
# Each file from the build folder; with --strip, a program from a copy there.
foreach(file IN LISTS bst_files)
  cmake_path(GET file FILENAME name)
  if(NOT EXISTS "${bst_build}/${name}")
    bst_refuse("${bst_build}/${name} is not built: build it first, as in\n\
 cmake --build ${bst_build}, then run the install again")
  elseif(CMAKE_INSTALL_DO_STRIP AND file MATCHES "^${bst_bindir}/")
    string(APPEND name .stripped)
  endif()
  list(APPEND sources "${bst_build}/${name}")
endforeach()
# Each path written, and each folder it lacks, within the prefix with nothing
# in the way.
set(written ${bst_files})
if(NOT staged)
  list(APPEND written ${bst_share}/install-record.txt ${bst_share}/uninstall.cmake)
endif()
list(TRANSFORM written PREPEND "${prefix}/")
foreach(path IN LISTS written)
  cmake_path(GET path PARENT_PATH folder)
  while(NOT EXISTS "${folder}" AND NOT IS_SYMLINK "${folder}")
    cmake_path(IS_PREFIX prefix "${folder}" within)
    if(NOT within AND NOT staged)
      bst_refuse("${folder} does not exist, and the install makes no folder\n\
 outside its prefix: make it first with mkdir -p ${folder}")
    endif()
    list(APPEND missing "${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
  if(IS_SYMLINK "${path}" OR IS_DIRECTORY "${path}" OR NOT IS_DIRECTORY "${folder}")
    bst_refuse("a link, a folder or a file stands where the install puts\n\
 ${path} or ${folder}: move it away first")
  endif()
endforeach()
list(REMOVE_DUPLICATES missing)
if(NOT staged)
  bst_check("${prefix}" ${written})
endif()
# Runs `ARGN` under the umask 022; where it fails, removes what `undo` names.
function(bst_write)
  execute_process(COMMAND sh -c "umask 022 && exec \"$@\"" sh ${ARGN}
                  RESULT_VARIABLE failed ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    execute_process(COMMAND rm -d -f -- ${undo} ERROR_QUIET)
    bst_refuse("${why}\n mend that and run the install again")
  endif()
endfunction()
# The compiler's version string goes too, as Debian strips; under a name of
# this run's, since objcopy rewrites a file in place, and another may read it.
string(RANDOM LENGTH 8 run)
foreach(source IN LISTS sources)
  if(source MATCHES "(.*)\\.stripped$")
    bst_write("${bst_objcopy}" --strip-all --remove-section=.comment "${CMAKE_MATCH_1}"
              "${source}.${run}")
    bst_write(mv -fT -- "${source}.${run}" "${source}")
  endif()
endforeach()
# The record: the folders to be made, the files with the hash of what is
# copied, and what the record before (or the one a stop left) named besides.
if(NOT staged)
  set(record "${prefix}/${bst_share}/install-record.txt")
  foreach(folder IN LISTS missing)
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${prefix}")
    list(APPEND entries "folder ${folder}")
  endforeach()
  foreach(file source IN ZIP_LISTS bst_files sources)
    file(SHA256 "${source}" hash)
    list(APPEND entries "file ${hash} ${file}")
  endforeach()
  foreach(earlier IN ITEMS "${record}.new" "${record}")
    if(EXISTS "${earlier}")
      bst_read_record("${earlier}")
    endif()
  endforeach()
  list(TRANSFORM entries REPLACE "^[^ ]+ ([0-9a-f]+ )?" "" OUTPUT_VARIABLE named)
  foreach(path kind IN ZIP_LISTS bst_paths bst_kinds)
    if(NOT path IN_LIST named)
      list(APPEND entries "${kind} ${path}")
    endif()
  endforeach()
  list(JOIN entries "\n" text)
  list(SORT missing ORDER DESCENDING)
  set(undo "${record}.new" ${missing}) # where the folders are made but not the record
  bst_write(sh -c "printf '%s\\n' \"$1\" | install -D -m 0644 /dev/stdin \"$2.new\"" sh
            "${text}" "${record}")
  set(undo "")
  set(bst_nothing "Not all installed")
  bst_write(mv -f -- "${record}.new" "${record}")
  bst_write(install -m 0644 -- "${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake" "${prefix}/${bst_share}")
endif()
bst_write(mkdir -p -- "${prefix}" ${missing})
foreach(file source IN ZIP_LISTS bst_files sources)
  string(REGEX REPLACE "^${bst_bindir}/.*" "0755" mode "${file}") # a program's, or else
  string(REGEX REPLACE "^[^0].*" "0644" mode "${mode}")
  bst_write(install -m ${mode} -- "${source}" "${prefix}/${file}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/${file}")
endforeach()
if(role STREQUAL "CPACK") # its /usr, which cpack made under the umask
  bst_write(chmod 0755 -- "${prefix}")
endif()

# The manifest that CMake writes next, and the stripped copies, the build
# folder owner's, so that sudo leaves nothing of root's there.
string(REGEX REPLACE "(.+)" "_\\1" component "${CMAKE_INSTALL_COMPONENT}")
set(manifest "${bst_build}/install_manifest${component}.txt")
file(TOUCH "${manifest}")
list(FILTER sources INCLUDE REGEX "\\.stripped$")
execute_process(COMMAND chown -h "--reference=${bst_build}" -- "${manifest}" ${sources}
                ERROR_QUIET)
