# Install step 1: refuses, before anything is written, an install that could
# not complete or that its uninstall could not clear, and says what to do;
# then notes the folders that the install lacks and makes them, 0755.

# Each message starts with a space, which keeps CMake from wrapping it.
function(bst_refuse why)
  message(FATAL_ERROR " Nothing installed: ${why}")
endfunction()

# Every path must reach the uninstall whole, through CMake's lists and
# `cmake -P`, and be one that the system takes.
foreach(spelling IN ITEMS "${CMAKE_INSTALL_PREFIX}" "$ENV{DESTDIR}")
  string(REPLACE "/" ";" names "${spelling}")
  foreach(name IN LISTS names)
    string(LENGTH "${name}" length)
    if(length GREATER 255)
      bst_refuse("${spelling} holds a name longer than 255 bytes,\n\
 which no file system takes: choose a shorter one")
    endif()
  endforeach()
  string(LENGTH "${spelling}" length)
  if(spelling MATCHES "(^|/)~")
    bst_refuse("${spelling} holds a ~ that the shell left as it is: write the ~\n\
 at the start of a word, as in --prefix ~/.local, or write \"$HOME/.local\"")
  elseif(spelling MATCHES "[][;\\\n]")
    bst_refuse("CMake cannot carry a path with a ;, [, ], \\ or line feed in it:\n\
 choose one without them")
  elseif(length GREATER 3900)
    bst_refuse("${spelling} is longer than the system takes for the paths\n\
 below it: choose a shorter one")
  endif()
endforeach()
foreach(file IN LISTS bst_files)
  cmake_path(GET file FILENAME name)
  if(NOT EXISTS "${bst_build}/${name}")
    bst_refuse("${bst_build}/${name} is not built: build first, as in\n\
 cmake --build ${bst_build}, then run the install again")
  endif()
endforeach()

if(NOT bst_staged)
  bst_real_path("${bst_prefix}" real_prefix)
  bst_lock("${real_prefix}")
endif()

# Each path that the install writes, the folder it writes in, and the
# folders it lacks on the way.
set(written ${bst_files})
if(NOT bst_staged)
  list(APPEND written share/bst-get-size/install-record.txt share/bst-get-size/uninstall.cmake
       share/bst-get-size/checks.cmake)
endif()
list(TRANSFORM written PREPEND "${bst_prefix}/")
set(writable "")
set(missing "")
foreach(path IN LISTS written)
  bst_nearest_existing("${path}" existing)
  if(existing STREQUAL path AND (IS_DIRECTORY "${path}" OR IS_SYMLINK "${path}")
     OR NOT existing STREQUAL path AND NOT IS_DIRECTORY "${existing}")
    bst_refuse("${existing} stands where the install puts\n ${path}: move it away first")
  endif()
  cmake_path(GET path PARENT_PATH folder)
  while(NOT IS_DIRECTORY "${folder}")
    list(APPEND missing "${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
  list(APPEND writable "${folder}")
endforeach()
list(REMOVE_DUPLICATES writable)
list(REMOVE_DUPLICATES missing)
list(SORT missing)

if(NOT bst_staged)
  # All within the prefix, by real path too: the uninstall removes nothing
  # outside it.
  foreach(folder IN LISTS writable missing)
    cmake_path(IS_PREFIX bst_prefix "${folder}" within)
    bst_real_path("${folder}" real)
    cmake_path(IS_PREFIX real_prefix "${real}" real_within)
    if(NOT within AND folder IN_LIST missing)
      cmake_path(GET bst_prefix PARENT_PATH parent)
      bst_refuse("${parent} does not exist, and the install makes no folder\n\
 outside its prefix: make it first with mkdir -p ${parent}")
    elseif(within AND NOT real_within)
      bst_refuse("${folder} leads out of the prefix, to ${real},\n\
 and the uninstall removes nothing outside it: install into a prefix of its\n\
 own, such as ${bst_prefix}/stow/bst-get-size, and link it in from there")
    endif()
  endforeach()

  # Nothing over a file of a Debian package's, nor into one of its folders.
  set(real_paths "")
  foreach(path IN LISTS written)
    cmake_path(GET path PARENT_PATH folder)
    foreach(path IN ITEMS "${path}" "${folder}")
      bst_real_path("${path}" real)
      list(APPEND real_paths "${real}")
    endforeach()
  endforeach()
  bst_owned_by_packages(owned packages ${real_paths})
  if(owned)
    list(GET owned 0 path)
    list(GET packages 0 names)
    string(REGEX REPLACE ",.*" " among others" names "${names}")
    bst_refuse("${path} belongs to the Debian package ${names},\n\
 and is dpkg's alone to change: install into /usr/local, the default, or into ~/.local")
  endif()

  foreach(folder IN LISTS writable)
    bst_what_to_do("${folder}" "${bst_prefix}" ", or install into ~/.local without it" what)
    if(what)
      bst_refuse("${what}")
    endif()
  endforeach()
endif()

# The folders, noted first where a record is to be written; made 0755
# whatever the umask, never wider for a moment; and for cpack, its /usr,
# which it made itself under the umask.
if(NOT bst_staged AND missing)
  set(noted "")
  if(EXISTS "${bst_note}")
    file(STRINGS "${bst_note}" noted ENCODING UTF-8)
  endif()
  list(APPEND noted ${missing})
  list(REMOVE_DUPLICATES noted)
  list(JOIN noted "\n" lines)
  bst_write("${bst_note}" "${lines}\n")
endif()
if(missing)
  execute_process(COMMAND sh -c "umask 022 && mkdir -p -- \"$@\"" sh ${missing}
                  RESULT_VARIABLE failed ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR " Not all installed: ${why}\n mend that and run the install again")
  endif()
endif()
if(bst_role STREQUAL "CPACK")
  file(CHMOD "${bst_prefix}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
