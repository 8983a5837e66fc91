# Installed as PREFIX/share/bst-get-size/checks.cmake beside the uninstall:
# the rules that the install applies before it writes anything and the
# uninstall before it removes anything, so that no install is made that its
# uninstall would refuse (doc/packaging.md).

# What an install writes beside the record under a temporary name, before
# it renames the file into place: a stopped install may leave one.
set(bst_unfinished install-record.txt.new uninstall.cmake.new checks.cmake.new
                   bst-get-size.stripped.new)

# The real path of `path`, which need not exist yet: the nearest folder
# that exists, symbolic links resolved, and the rest as it is.
function(bst_real_path path out)
  set(rest "")
  while(NOT EXISTS "${path}")
    cmake_path(GET path FILENAME name)
    set(rest "/${name}${rest}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
  file(REAL_PATH "${path}" real)
  string(REGEX REPLACE "^//" "/" real "${real}${rest}")
  set(${out} "${real}" PARENT_SCOPE)
endfunction()

# As root, only what no one but root can change is trusted: `path`, by its
# real path, and every folder up to /, must be root's and writable by no one
# else, but for a sticky folder such as /tmp. `out` is empty, or the first
# path that fails the rule, as "OWNER MODE PATH".
function(bst_untrusted_by_root path out)
  bst_real_path("${path}" path)
  set(${out} "" PARENT_SCOPE)
  while(TRUE)
    if(EXISTS "${path}")
      execute_process(COMMAND stat -c "%U %A" -- "${path}" OUTPUT_VARIABLE stat
                      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      if(NOT stat MATCHES "^root " OR (stat MATCHES "^root (.....w|........w)" AND NOT stat MATCHES "[tT]$"))
        set(${out} "${stat} ${path}" PARENT_SCOPE)
        return()
      endif()
    endif()
    if(path STREQUAL "/")
      return()
    endif()
    cmake_path(GET path PARENT_PATH path)
  endwhile()
endfunction()

# Why the one who runs this may not create or remove files in `folder`, and
# what to do; empty where nothing stands in the way. `command` is what to
# run again ("the install", "the uninstall") and `elsewhere` the advice for
# someone without sudo, or empty.
function(bst_why_unwritable folder command elsewhere out)
  set(${out} "" PARENT_SCOPE)
  execute_process(COMMAND test -w "${folder}" RESULT_VARIABLE locked)
  if(NOT locked)
    return()
  endif()
  execute_process(COMMAND findmnt -n -o OPTIONS -T "${folder}" OUTPUT_VARIABLE options
                  ERROR_QUIET)
  execute_process(COMMAND stat -c "%U %A" -- "${folder}" OUTPUT_VARIABLE stat
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND id -un OUTPUT_VARIABLE me OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^ ]+" owner "${stat}")
  if(options MATCHES "^ro(,|\n|$)")
    set(why "${folder} is on a read-only file system: mount it read-write first")
  elseif(me STREQUAL "root" OR (owner STREQUAL me AND stat MATCHES "^[^ ]+ d.w"))
    set(why "nothing in ${folder} may be changed, whoever asks: lsattr -d ${folder}\n\
 shows whether it is immutable, which chattr -i undoes")
  elseif(owner STREQUAL "root")
    set(why "${folder} is root's: run ${command} with sudo${elsewhere}")
  elseif(owner STREQUAL me)
    set(why "make it writable for you with chmod u+w ${folder}")
  else()
    set(why "${folder} is ${owner}'s: run ${command} as ${owner}")
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

# The paths among `paths` that a Debian package owns, as "PACKAGE: PATH"
# lines in `out`; none where there is no dpkg. DPKG_ADMINDIR in the
# environment names another database, as for dpkg itself.
function(bst_owned_by_packages out)
  set(${out} "" PARENT_SCOPE)
  find_program(dpkg_query dpkg-query NO_CACHE)
  if(NOT dpkg_query OR NOT ARGN)
    return()
  endif()
  execute_process(COMMAND "${dpkg_query}" --search -- ${ARGN} OUTPUT_VARIABLE found
                  ERROR_QUIET)
  set(owned "")
  foreach(path IN LISTS ARGN)
    string(FIND "${found}" ": ${path}\n" at)
    if(at GREATER -1)
      string(SUBSTRING "${found}" 0 ${at} before)
      string(REGEX MATCH "[^\n]*$" packages "${before}")
      string(APPEND owned "${packages}: ${path}\n")
    endif()
  endforeach()
  set(${out} "${owned}" PARENT_SCOPE)
endfunction()
