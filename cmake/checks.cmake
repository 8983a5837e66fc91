# Installed as PREFIX/share/bst-get-size/checks.cmake beside the uninstall:
# the rules that the install applies before it writes anything and the
# uninstall before it removes anything, so that no install is made that its
# uninstall would refuse.

# Who runs this.
execute_process(COMMAND id -u OUTPUT_VARIABLE bst_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND id -un OUTPUT_VARIABLE bst_user OUTPUT_STRIP_TRAILING_WHITESPACE)

# What an install writes beside the record under a temporary name before it
# renames the file into place, and so what a stopped one may leave; the last
# is 1.6.0's.
set(bst_unfinished install-record.txt.new uninstall.cmake.new checks.cmake.new
                   bst-get-size.stripped.new)

# The nearest of `path` and the folders above it that is there: a folder, a
# file, or a link, even one that leads nowhere.
function(bst_nearest_existing path out)
  while(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The real path of `path`, which need not exist yet: that of the nearest
# folder that exists, links resolved, and the rest as it is.
function(bst_real_path path out)
  bst_nearest_existing("${path}" existing)
  string(LENGTH "${existing}" length)
  string(SUBSTRING "${path}" ${length} -1 rest)
  file(REAL_PATH "${existing}" real)
  string(REGEX REPLACE "^//" "/" real "${real}${rest}")
  set(${out} "${real}" PARENT_SCOPE)
endfunction()

# One install or uninstall into a prefix at a time: holds the lock of
# `prefix` (a real path) until this process ends, after waiting for whoever
# holds it. Each user has a lock of their own, root's in /run where no one
# else may write: two users cannot both write in one prefix anyway.
function(bst_lock prefix)
  if(bst_uid EQUAL 0)
    set(folder /run)
  else()
    set(folder /tmp)
  endif()
  string(SHA1 key "${prefix}")
  set(lock "${folder}/bst-get-size-${bst_uid}-${key}.lock")
  file(LOCK "${lock}" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE busy)
  if(busy STREQUAL "Timeout reached")
    message(STATUS "Waiting for the other install or uninstall into ${prefix} to end")
    file(LOCK "${lock}" GUARD PROCESS RESULT_VARIABLE busy)
  endif()
  if(NOT busy EQUAL 0)
    message(FATAL_ERROR " ${lock} could not be locked: ${busy}")
  endif()
endfunction()

# Owner and mode of `path`, by its real path, and of each folder above it:
# the lists `uids`, `modes` (octal), `owners` and `paths`, nearest first.
function(bst_stat_up path)
  bst_real_path("${path}" path)
  bst_nearest_existing("${path}" path)
  set(chain "${path}")
  while(NOT path STREQUAL "/")
    cmake_path(GET path PARENT_PATH path)
    list(APPEND chain "${path}")
  endwhile()
  execute_process(COMMAND stat -c "%u %a %U %n" -- ${chain} OUTPUT_VARIABLE lines
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" lines "${lines}")
  foreach(field IN ITEMS uids modes owners paths)
    set(${field} "")
  endforeach()
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9]+) ([0-7]+) ([^ ]+) (.*)$" line "${line}")
    list(APPEND uids ${CMAKE_MATCH_1})
    list(APPEND modes ${CMAKE_MATCH_2})
    list(APPEND owners "${CMAKE_MATCH_3}")
    list(APPEND paths "${CMAKE_MATCH_4}")
  endforeach()
  foreach(field IN ITEMS uids modes owners paths)
    set(${field} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# As root, only what no one but root can change is trusted: `path`, by its
# real path, and every folder above it must be root's and writable by no one
# else, but for a sticky folder such as /tmp. Sets `at` to the first that is
# not, with its `owner` and `mode`; `at` is empty where all are.
function(bst_untrusted path at owner mode)
  bst_stat_up("${path}")
  foreach(uid IN LISTS uids)
    list(POP_FRONT modes this_mode)
    list(POP_FRONT owners this_owner)
    list(POP_FRONT paths this_path)
    if(NOT uid EQUAL 0 OR (this_mode MATCHES "^[0246]?[0-7]([2367][0-7]|[0-7][2367])$"))
      set(${at} "${this_path}" PARENT_SCOPE)
      set(${owner} "${this_owner}" PARENT_SCOPE)
      set(${mode} "${this_mode}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${at} "" PARENT_SCOPE)
endfunction()

# What to do where whoever runs this may not create or remove files in
# `folder`, or, as root, does not trust it: a fix that works for them, with
# `prefix` the prefix at stake and `alternative` another way for someone
# without sudo, or empty. Empty where nothing stands in the way.
function(bst_what_to_do folder prefix alternative out)
  set(${out} "" PARENT_SCOPE)
  execute_process(COMMAND test -w "${folder}" -a -x "${folder}" RESULT_VARIABLE locked)
  set(unchangeable "nothing in ${folder} may be changed, by anyone: it is on a read-only\n\
 file system or immutable (findmnt -T ${folder} and lsattr -d ${folder} tell which);\n\
 mount it read-write or undo it with chattr -i, and run the same command again")
  if(bst_uid EQUAL 0)
    bst_untrusted("${folder}" at owner mode)
    if(at AND NOT owner STREQUAL "root")
      set(what "${at} is ${owner}'s: run the same command as ${owner}, without sudo")
    elseif(at)
      set(what "others than root may write ${at} (mode ${mode}), so root does not trust\n\
 what lies in it: make it root's alone with sudo chmod go-w ${at}")
    elseif(locked)
      set(what "${unchangeable}")
    else()
      return()
    endif()
  elseif(NOT locked)
    return()
  else()
    bst_stat_up("${folder}")
    list(GET uids 0 owner_uid)
    list(GET modes 0 mode)
    list(GET owners 0 owner)
    cmake_path(IS_PREFIX prefix "${folder}" within)
    bst_stat_up("${prefix}")
    if(owner_uid EQUAL bst_uid AND mode MATCHES "[37][0-7][0-7]$")
      set(what "${unchangeable}")
    elseif(owner_uid EQUAL bst_uid)
      set(what "it is yours: make it writable with chmod u+wx ${folder}")
    elseif(bst_uid IN_LIST uids)
      if(NOT within)
        set(prefix "${folder}")
      endif()
      set(what "${folder} is ${owner}'s, in a folder of yours: take it back with\n\
 sudo chown -R ${bst_user}: ${prefix}")
    elseif(owner STREQUAL "root")
      set(what "${folder} is root's: run the same command with sudo${alternative}")
    else()
      set(what "${folder} is ${owner}'s: run the same command as ${owner}")
    endif()
  endif()
  set(${out} "${what}" PARENT_SCOPE)
endfunction()

# Which of `paths` a Debian package owns: `owned` lists them, and `owners`
# the packages of each, in the same order. Both are empty where there is no
# dpkg; DPKG_ADMINDIR in the environment names another database, as for
# dpkg itself.
function(bst_owned_by_packages owned owners)
  set(${owned} "" PARENT_SCOPE)
  set(${owners} "" PARENT_SCOPE)
  find_program(dpkg_query dpkg-query NO_CACHE)
  if(NOT dpkg_query OR NOT ARGN)
    return()
  endif()
  execute_process(COMMAND "${dpkg_query}" --search -- ${ARGN} OUTPUT_VARIABLE found
                  ERROR_QUIET)
  set(paths "")
  set(packages "")
  foreach(path IN LISTS ARGN)
    string(FIND "\n${found}" ": ${path}\n" at)
    if(at GREATER -1 AND NOT path IN_LIST paths)
      string(SUBSTRING "\n${found}" 0 ${at} before)
      string(REGEX MATCH "[^\n]*$" names "${before}")
      list(APPEND paths "${path}")
      list(APPEND packages "${names}")
    endif()
  endforeach()
  set(${owned} "${paths}" PARENT_SCOPE)
  set(${owners} "${packages}" PARENT_SCOPE)
endfunction()
