# The install's own steps, around CMake's. `start` refuses, before anything
# is written, an install that could not complete or that its uninstall
# could not clear, and says what to do; then makes the folders it lacks and
# records them. `finish` strips the programs and records the files in place.
# A run stopped anywhere is completed by running it again.

cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/checks.cmake")
set(prefix "$ENV{DESTDIR}/${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
set(share "${prefix}/share/bst-get-size")
# A package's staged install, by cpack or into a DESTDIR other than /,
# records nothing: what it makes is dpkg's business.
get_property(role GLOBAL PROPERTY CMAKE_ROLE)
set(staged FALSE)
if(role STREQUAL "CPACK" OR NOT "$ENV{DESTDIR}" MATCHES "^/*$")
  set(staged TRUE)
endif()

# Each message starts with a space, which keeps CMake from wrapping it.
function(bst_refuse why)
  message(FATAL_ERROR " Nothing installed: ${why}")
endfunction()

# Makes the folders `ARGN`, deepest first, 0755 whatever the umask and never
# wider for a moment; then puts the uninstall in place and writes the
# record: the `entries`, then those of the record before for other paths.
# All in one step that no Ctrl-C cuts short, and that leaves no folder made
# where it fails, so that none is made unrecorded.
function(bst_record entries)
  set(paths ${entries})
  list(TRANSFORM paths REPLACE "${bst_entry}" "\\3")
  if(EXISTS "${share}/install-record.txt")
    file(STRINGS "${share}/install-record.txt" earlier ENCODING UTF-8)
    foreach(entry IN LISTS earlier)
      if(entry MATCHES "${bst_entry}" AND NOT CMAKE_MATCH_3 IN_LIST paths)
        list(APPEND entries "${entry}")
      endif()
    endforeach()
  endif()
  list(JOIN entries "\n" text)
  execute_process(COMMAND sh -c "trap '' HUP INT TERM
umask 022
text=$1 share=$2 source=$3
shift 3
made=yes
if [ $# -gt 0 ]
then mkdir -p -- \"$@\" || made=
fi
[ \"$made\" ] &&
  cat -- \"$source/uninstall.cmake\" >\"$share/uninstall.cmake.new\" &&
  cat -- \"$source/checks.cmake\" >\"$share/checks.cmake.new\" &&
  printf '%s\\n' \"$text\" | cat >\"$share/install-record.txt.new\" &&
  mv -f -- \"$share/uninstall.cmake.new\" \"$share/uninstall.cmake\" &&
  mv -f -- \"$share/checks.cmake.new\" \"$share/checks.cmake\" &&
  mv -f -- \"$share/install-record.txt.new\" \"$share/install-record.txt\" &&
  exit
rm -f -- \"$share/uninstall.cmake.new\" \"$share/checks.cmake.new\" \"$share/install-record.txt.new\"
rmdir -- \"$@\" 2>/dev/null
exit 1" sh "${text}" "${share}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}" ${ARGN}
    RESULT_VARIABLE failed ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed AND bst_step STREQUAL "start")
    bst_refuse("${why}\n mend that and run the install again")
  elseif(failed)
    message(FATAL_ERROR " Not all installed: ${why}\n mend that and run the install again")
  endif()
endfunction()

if(bst_step STREQUAL "finish")
  # The compiler's version string goes with the symbols, as Debian's own
  # strip step removes it.
  foreach(program IN LISTS bst_programs)
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND "${bst_objcopy}" --strip-all --remove-section=.comment
                              "${prefix}/${program}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR " Not all installed: ${prefix}/${program} could not be stripped\n\
 (see above): mend that and run the install again")
      endif()
    endif()
  endforeach()
  if(NOT staged)
    set(entries "")
    foreach(file IN LISTS bst_files)
      file(SHA256 "${prefix}/${file}" hash)
      list(APPEND entries "file ${hash} ${prefix}/${file}")
    endforeach()
    bst_record("${entries}")
    message(STATUS "Recorded, with the uninstall beside it: ${share}/install-record.txt")
  endif()
  # As root: the manifest, which CMake writes next, made first for the
  # owner of the build folder.
  if(bst_uid EQUAL 0)
    set(manifest "${bst_build}/install_manifest.txt")
    if(CMAKE_INSTALL_COMPONENT)
      set(manifest "${bst_build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
    endif()
    file(TOUCH "${manifest}")
    execute_process(COMMAND chown "--reference=${bst_build}" -- "${manifest}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  return()
endif()

# Every path must reach the uninstall whole, through CMake's lists and
# `cmake -P`.
foreach(spelling IN ITEMS "${CMAKE_INSTALL_PREFIX}" "$ENV{DESTDIR}")
  if(spelling MATCHES "(^|/)~")
    bst_refuse("${spelling} holds a ~ that the shell left as it is: write the ~\n\
 at the start of a word, as in --prefix ~/.local, or write \"$HOME/.local\"")
  elseif(spelling MATCHES "[][;\\\n]")
    bst_refuse("CMake cannot carry a path with a ;, [, ], \\ or line feed in it:\n\
 choose one without them")
  endif()
endforeach()
foreach(file IN LISTS bst_files)
  cmake_path(GET file FILENAME name)
  if(NOT EXISTS "${bst_build}/${name}")
    bst_refuse("${bst_build}/${name} is not built: build first, as in\n\
 cmake --build ${bst_build}, then run the install again")
  endif()
endforeach()
if(NOT staged)
  bst_real_path("${prefix}" real_prefix)
  bst_lock()
endif()

# Each path that the install writes, the folder it writes in, and the
# folders it lacks on the way, each within the prefix, by real path too.
set(written ${bst_files})
if(NOT staged)
  list(APPEND written share/bst-get-size/install-record.txt share/bst-get-size/uninstall.cmake
       share/bst-get-size/checks.cmake)
endif()
list(TRANSFORM written PREPEND "${prefix}/")
set(writable "")
set(missing "")
set(real_paths "")
foreach(path IN LISTS written)
  bst_nearest_existing("${path}" existing)
  if(existing STREQUAL path AND (IS_DIRECTORY "${path}" OR IS_SYMLINK "${path}")
     OR NOT existing STREQUAL path AND NOT IS_DIRECTORY "${existing}")
    bst_refuse("${existing} stands where the install puts\n ${path}: move it away first")
  endif()
  cmake_path(GET path PARENT_PATH folder)
  foreach(real IN ITEMS "${path}" "${folder}")
    bst_real_path("${real}" real)
    list(APPEND real_paths "${real}")
  endforeach()
  while(NOT IS_DIRECTORY "${folder}")
    list(APPEND missing "${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
  list(APPEND writable "${folder}")
endforeach()
list(REMOVE_DUPLICATES writable)
list(REMOVE_DUPLICATES missing)
list(SORT missing)
if(staged)
  if(missing)
    execute_process(COMMAND sh -c "umask 022 && mkdir -p -- \"$@\"" sh ${missing}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(role STREQUAL "CPACK")
    # The package's /usr, which cpack made itself, under the umask.
    file(CHMOD "${prefix}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  return()
endif()

foreach(folder IN LISTS writable missing)
  cmake_path(IS_PREFIX prefix "${folder}" within)
  bst_real_path("${folder}" real)
  cmake_path(IS_PREFIX real_prefix "${real}" real_within)
  if(NOT within AND folder IN_LIST missing)
    cmake_path(GET prefix PARENT_PATH parent)
    bst_refuse("${parent} does not exist, and the install makes no folder\n\
 outside its prefix: make it first with mkdir -p ${parent}")
  elseif(within AND NOT real_within)
    bst_refuse("${folder} leads out of the prefix, to ${real},\n\
 and the uninstall removes nothing outside it: install into a prefix of its\n\
 own, such as ${prefix}/stow/bst-get-size, and link it in from there")
  endif()
endforeach()

# Nothing over a file of a Debian package's, nor into one of its folders.
bst_owned_by_packages(owned packages ${real_paths})
if(owned)
  list(GET owned 0 path)
  list(GET packages 0 names)
  string(REGEX REPLACE ",.*" " among others" names "${names}")
  bst_refuse("${path} belongs to the Debian package ${names},\n\
 and is dpkg's alone to change: install into /usr/local, the default, or into ~/.local")
endif()

foreach(folder IN LISTS writable)
  bst_what_to_do("${folder}" "${prefix}" ", or install into ~/.local without it" what)
  if(what)
    bst_refuse("${what}")
  endif()
endforeach()

if(missing)
  set(entries ${missing})
  list(TRANSFORM entries PREPEND "folder ")
  list(REVERSE missing)
  bst_record("${entries}" ${missing})
endif()
