# Installed beside the uninstall, as PREFIX/share/bst-get-size/checks.cmake:
# the rules that the install applies before it writes anything and the
# uninstall before it removes anything, so that no install is made that its
# uninstall would refuse.

execute_process(COMMAND id -u OUTPUT_VARIABLE bst_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND id -un OUTPUT_VARIABLE bst_user OUTPUT_STRIP_TRAILING_WHITESPACE)
# A line of the record: "folder PATH" or "file SHA256 PATH", PATH absolute.
set(bst_entry "^(folder|file ([0-9a-f]+)) (/.*)$")
# What an install writes beside the record under a temporary name, and so
# what a stopped one may leave there; the last is 1.6.0's.
set(bst_unfinished install-record.txt.new uninstall.cmake.new checks.cmake.new
                   bst-get-size.stripped.new)

# The nearest of `path` and the folders above it that is there.
function(bst_nearest_existing path out)
  while(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The real path of `path`, which need not exist: that of the nearest folder
# that does, links resolved, and the rest as it is.
function(bst_real_path path out)
  bst_nearest_existing("${path}" existing)
  string(LENGTH "${existing}" length)
  string(SUBSTRING "${path}" ${length} -1 rest)
  file(REAL_PATH "${existing}" real)
  string(REGEX REPLACE "^//" "/" real "${real}${rest}")
  set(${out} "${real}" PARENT_SCOPE)
endfunction()

# One install or uninstall at a time, for each user: holds the user's lock
# until this process ends, once whoever holds it lets go. The lock is a file
# of the user's, 0600, where it may be made: root's in /run, another user's
# in the runtime folder that the login gives, or else in /tmp, where another
# user may have taken the name first.
function(bst_lock)
  set(folder /tmp)
  if(bst_uid EQUAL 0)
    set(folder /run)
  elseif(IS_DIRECTORY "$ENV{XDG_RUNTIME_DIR}")
    execute_process(COMMAND test -w "$ENV{XDG_RUNTIME_DIR}" RESULT_VARIABLE locked)
    if(NOT locked)
      set(folder "$ENV{XDG_RUNTIME_DIR}")
    endif()
  endif()
  set(lock "${folder}/bst-get-size-${bst_uid}.lock")
  execute_process(COMMAND sh -c "umask 077 && : >>\"$1\"" sh "${lock}" ERROR_QUIET)
  execute_process(COMMAND stat -c %u -- "${lock}" OUTPUT_VARIABLE owner ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT owner STREQUAL bst_uid)
    message(FATAL_ERROR " ${lock} is not yours, and may keep this from running:\n\
 have its owner or root remove it, then run the same command again")
  endif()
  file(LOCK "${lock}" TIMEOUT 0 RESULT_VARIABLE busy)
  if(busy)
    message(STATUS "Waiting for the other install or uninstall to end")
    file(LOCK "${lock}")
  endif()
endfunction()

# `path` (by its real path, or the nearest folder there) and each folder
# above it, nearest first, in the caller's list `paths`; and in its list
# `stats`, the owner's uid, the mode (octal) and the owner of each in turn.
function(bst_stat_up path)
  bst_real_path("${path}" path)
  bst_nearest_existing("${path}" paths)
  while(NOT path STREQUAL "/")
    cmake_path(GET path PARENT_PATH path)
    list(APPEND paths "${path}")
  endwhile()
  execute_process(COMMAND stat --printf "%u\n%a\n%U\n" -- ${paths} OUTPUT_VARIABLE stats
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" stats "${stats}")
  set(paths "${paths}" PARENT_SCOPE)
  set(stats "${stats}" PARENT_SCOPE)
endfunction()

# As root, only what no one but root can change is trusted: `path`, by its
# real path, and every folder above it must be root's and writable by no one
# else, but for a sticky folder such as /tmp. Sets `at` to the first that is
# not, and `owner` and `mode` to its; `at` is empty where all are.
function(bst_untrusted path at owner mode)
  bst_stat_up("${path}")
  set(${at} "" PARENT_SCOPE)
  foreach(this_path IN LISTS paths)
    list(POP_FRONT stats uid this_mode this_owner)
    if(NOT uid EQUAL 0 OR this_mode MATCHES "^[0246]?[0-7]([2367].|.[2367])$")
      set(${at} "${this_path}" PARENT_SCOPE)
      set(${owner} "${this_owner}" PARENT_SCOPE)
      set(${mode} "${this_mode}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# What to do where whoever runs this may not create or remove files in
# `folder`, or, as root, does not trust it: a fix that works for them, where
# `prefix` is at stake and `alternative` is another way for someone without
# sudo, or empty. Empty where nothing stands in the way.
function(bst_what_to_do folder prefix alternative out)
  execute_process(COMMAND test -w "${folder}" -a -x "${folder}" RESULT_VARIABLE locked)
  if(bst_uid EQUAL 0)
    bst_untrusted("${folder}" at owner mode)
  endif()
  set(what "")
  if(bst_uid EQUAL 0 AND at AND NOT owner STREQUAL "root")
    set(what "${at} is ${owner}'s: run the same command as ${owner}, without sudo")
  elseif(bst_uid EQUAL 0 AND at)
    set(what "others than root may write ${at} (mode ${mode}), so root does not trust\n\
 what lies in it: make it root's alone with sudo chmod go-w ${at}")
  elseif(locked)
    bst_stat_up("${prefix}")
    execute_process(COMMAND stat -c %u -- ${paths} OUTPUT_VARIABLE uids)
    string(REGEX MATCHALL "[0-9]+" uids "${uids}")
    bst_stat_up("${folder}")
    list(POP_FRONT stats uid mode owner)
    cmake_path(IS_PREFIX prefix "${folder}" within)
    if(NOT within)
      set(prefix "${folder}")
    endif()
    if(bst_uid EQUAL 0 OR uid EQUAL bst_uid AND mode MATCHES "[37]..$")
      set(what "nothing in ${folder} may be changed, by anyone: it is on a read-only\n\
 file system or immutable (findmnt -T ${folder} and lsattr -d ${folder} tell which);\n\
 mount it read-write or undo it with chattr -i, and run the same command again")
    elseif(uid EQUAL bst_uid)
      set(what "it is yours: make it writable with chmod u+wx ${folder}")
    elseif(bst_uid IN_LIST uids)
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
# the packages of each, in the same order; both empty where there is no
# dpkg. DPKG_ADMINDIR in the environment names another database, as for dpkg.
function(bst_owned_by_packages owned owners)
  set(${owned} "" PARENT_SCOPE)
  set(${owners} "" PARENT_SCOPE)
  find_program(dpkg_query dpkg-query NO_CACHE)
  if(NOT dpkg_query OR NOT ARGN)
    return()
  endif()
  execute_process(COMMAND "${dpkg_query}" --search -- ${ARGN} OUTPUT_VARIABLE found ERROR_QUIET)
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
