# Install step 1: decides whether the install can complete and be cleared
# by its own uninstall, and otherwise writes nothing and says what to do;
# then creates each folder that the install needs and lacks, 0755 whatever
# the umask, and, for a direct install, writes the record and the uninstall
# whole before any file is put in place (doc/packaging.md).

include("${bst_source}/cmake/checks.cmake")

# Each message starts with a space, which keeps CMake from wrapping it.
function(bst_refuse why)
  message(FATAL_ERROR " Nothing installed: ${why}")
endfunction()

# The nearest folder of `path` that exists, or what is there instead.
function(bst_nearest_existing path out)
  while(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# What the prefix is spelled with.
foreach(spelling IN ITEMS "${CMAKE_INSTALL_PREFIX}" "$ENV{DESTDIR}")
  if(spelling MATCHES "^~|/~(/|$)")
    bst_refuse("${spelling} holds a ~ that the shell left as it is: write the ~\n\
 at the start of a word, as in --prefix ~/.local, or write \"$HOME/.local\"")
  elseif(spelling MATCHES "[;\n]")
    bst_refuse("CMake cannot install into a path with a ; or a line feed in it:\n choose a prefix without them")
  endif()
endforeach()
if(bst_prefix STREQUAL "/" AND NOT bst_staged)
  bst_refuse("the prefix / would put the program in /bin, beside the system's\n\
 own: install into /usr/local, the default, or into ~/.local")
endif()
bst_nearest_existing("${bst_prefix}" existing)
if(NOT IS_DIRECTORY "${existing}")
  bst_refuse("${existing} is not a folder")
endif()

foreach(file IN LISTS bst_files)
  if(IS_DIRECTORY "${bst_prefix}/${file}")
    bst_refuse("${bst_prefix}/${file} is a folder, where the install puts a file")
  endif()
endforeach()

set(needed ${bst_files})
list(TRANSFORM needed REPLACE "/[^/]*$" "")
if(NOT bst_staged)
  list(APPEND needed share/bst-get-size)

  # Its uninstall removes no folder above the prefix, so none is made.
  cmake_path(GET bst_prefix PARENT_PATH parent)
  if(NOT IS_DIRECTORY "${parent}")
    bst_refuse("${parent} does not exist, and the uninstall would leave\n\
 a folder made above its prefix: make it first with mkdir -p ${parent}")
  endif()

  # Each folder that the install writes into, where it exists, or else the
  # nearest one above it, which it will be made in: within the prefix by
  # its real path, and writable.
  bst_real_path("${bst_prefix}" real_prefix)
  foreach(folder IN LISTS needed)
    bst_nearest_existing("${bst_prefix}/${folder}" path)
    cmake_path(IS_PREFIX bst_prefix "${path}" within)
    bst_real_path("${path}" real)
    cmake_path(IS_PREFIX real_prefix "${real}" real_within)
    if(within AND NOT real_within)
      bst_refuse("${path} leads out of the prefix, to ${real}, and the uninstall\n\
 removes nothing outside it: install into ${real_prefix} instead")
    endif()
    bst_why_unwritable("${path}" "the install" ", or install into ~/.local without sudo" why)
    if(why)
      bst_refuse("${why}")
    endif()
  endforeach()

  # As root, by the rule that root's uninstall applies to the record.
  if(bst_uid EQUAL 0)
    bst_untrusted_by_root("${bst_record}" untrusted)
    if(untrusted MATCHES "^([^ ]+) [^ ]+ (.*)$" AND NOT CMAKE_MATCH_1 STREQUAL "root")
      bst_refuse("${CMAKE_MATCH_2} is ${CMAKE_MATCH_1}'s, and neither ${CMAKE_MATCH_1}'s uninstall\n\
 nor root's would remove root's files in it: install as ${CMAKE_MATCH_1}, the same command without sudo")
    elseif(untrusted MATCHES "^[^ ]+ ([^ ]+) (.*)$")
      bst_refuse("others than root may write ${CMAKE_MATCH_2} (${CMAKE_MATCH_1}), so root's\n\
 uninstall would not trust a record there: make it writable by root alone with\n\
 sudo chmod go-w ${CMAKE_MATCH_2}")
    endif()
  endif()

  # Nothing of a Debian package's.
  set(written ${bst_files} share/bst-get-size/install-record.txt
              share/bst-get-size/uninstall.cmake share/bst-get-size/checks.cmake)
  list(TRANSFORM written PREPEND "${real_prefix}/")
  bst_owned_by_packages(owned ${written})
  if(owned MATCHES "^([^\n]*): ([^\n]*)\n")
    bst_refuse("${CMAKE_MATCH_2} belongs to the Debian package ${CMAKE_MATCH_1}:\n\
 install into /usr/local, or remove the package first")
  endif()
endif()

# The folders, then the record and the uninstall.
set(missing "")
foreach(folder IN LISTS needed)
  set(path "${bst_prefix}")
  cmake_path(APPEND path "${folder}")
  while(NOT IS_DIRECTORY "${path}" AND NOT path IN_LIST missing)
    list(APPEND missing "${path}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
endforeach()
# Removes what this install wrote and the folders it made, then refuses.
function(bst_undo_and_refuse why)
  set(unfinished ${bst_unfinished})
  list(TRANSFORM unfinished PREPEND "${bst_share}/")
  file(REMOVE ${unfinished})
  list(SORT missing ORDER DESCENDING)
  if(missing)
    execute_process(COMMAND rmdir -- ${missing} ERROR_QUIET)
  endif()
  bst_refuse("${why}")
endfunction()

# Runs a command that writes, or else undoes the install: CMake's own
# file(WRITE) and file(MAKE_DIRECTORY) stop the install where they fail,
# and file(WRITE) says nothing of a full disk that takes none of a short
# text, where coreutils and the shell's printf fail with the reason.
function(bst_write_or_undo path)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed ERROR_VARIABLE why
                  ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    bst_undo_and_refuse("${path} could not be written:\n ${why}\n\
 make room, or mend what that says, and run the install again")
  endif()
endfunction()

set(made ${missing})
if(bst_role STREQUAL "CPACK")
  # cpack has made the package's /usr itself, under the umask.
  list(APPEND made "${bst_prefix}")
endif()
if(made)
  bst_write_or_undo("${bst_prefix}" mkdir -p -- ${made})
  file(CHMOD ${made} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
if(bst_staged)
  return()
endif()

# This install's files with the hash each will have, the program's as
# --strip leaves it; the folders it made within the prefix; then the
# earlier entries of the record and of the one that 1.2.0 or 1.3.0 kept in
# the build folder for this prefix.
set(lines "")
set(seen "")
foreach(file IN LISTS bst_files)
  cmake_path(GET file FILENAME name)
  if(file STREQUAL bst_program AND CMAKE_INSTALL_DO_STRIP)
    set(stripped "${bst_share}/${name}.stripped.new")
    bst_write_or_undo("${stripped}" "${bst_objcopy}" --strip-all --remove-section=.comment
                      "${bst_build}/${name}" "${stripped}")
    file(SHA256 "${stripped}" hash)
    file(REMOVE "${stripped}")
  else()
    file(SHA256 "${bst_build}/${name}" hash)
  endif()
  string(APPEND lines "file ${hash} ${bst_prefix}/${file}\n")
  list(APPEND seen "${bst_prefix}/${file}")
endforeach()
foreach(path IN LISTS missing)
  cmake_path(IS_PREFIX bst_prefix "${path}" within)
  if(within)
    string(APPEND lines "folder ${path}\n")
    list(APPEND seen "${path}")
  endif()
endforeach()
string(SHA1 key "${bst_prefix}")
set(old_record "${bst_build}/installs/${key}.txt")
set(old_folders "")
foreach(record IN ITEMS "${bst_record}" "${old_record}")
  if(EXISTS "${record}")
    file(STRINGS "${record}" entries)
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^(folder|file [^ ]+) (.+)$" AND NOT CMAKE_MATCH_2 IN_LIST seen)
        cmake_path(IS_PREFIX bst_prefix "${CMAKE_MATCH_2}" within)
        if(within)
          string(APPEND lines "${entry}\n")
          list(APPEND seen "${CMAKE_MATCH_2}")
          if(record STREQUAL old_record AND CMAKE_MATCH_1 STREQUAL "folder")
            list(APPEND old_folders "${CMAKE_MATCH_2}")
          endif()
        endif()
      endif()
    endforeach()
  endif()
endforeach()

foreach(name IN ITEMS uninstall.cmake checks.cmake)
  bst_write_or_undo("${bst_share}/${name}.new"
                    cp -- "${bst_source}/cmake/${name}" "${bst_share}/${name}.new")
endforeach()
bst_write_or_undo("${bst_record}.new"
                  sh -c "printf '%s' \"$1\" > \"$2\"" sh "${lines}" "${bst_record}.new")
foreach(name IN ITEMS uninstall.cmake checks.cmake install-record.txt)
  message(STATUS "Installing: ${bst_share}/${name}")
  file(CHMOD "${bst_share}/${name}.new" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${bst_share}/${name}.new" "${bst_share}/${name}")
endforeach()
message(STATUS "Should the install stop short, mend the cause and run it again")

# 1.2.0 made its folders under the umask: 0700 under umask 077.
foreach(folder IN LISTS old_folders)
  if(IS_DIRECTORY "${folder}")
    file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
if(EXISTS "${old_record}")
  message(STATUS "Taken over and removed, the record of an earlier release: ${old_record}")
  file(REMOVE "${old_record}")
endif()
execute_process(COMMAND rmdir -- "${bst_build}/installs" ERROR_QUIET)
