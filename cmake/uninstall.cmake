# PREFIX/share/bst-get-size/uninstall.cmake. Run by `cmake -P`, it removes
# what the record beside it names, under the prefix where it stands, and keeps
# named what it leaves: run again, it finishes. Included by the install, it
# gives the rules that both apply, so that no install is made that it refuses.
cmake_policy(VERSION 3.25)
# The record's folder and what is kept there: the record, the next record
# while it is written, the uninstall, and 1.7.0's checks.cmake.
set(bst_share share/bst-get-size)
set(bst_kept install-record.txt install-record.txt.new uninstall.cmake checks.cmake)
# Each message starts with a space, which keeps CMake from wrapping it.
function(bst_refuse why)
  message(FATAL_ERROR " ${bst_nothing}: ${why}")
endfunction()
# The record's lines, "folder PATH" or "file SHA256 PATH", as the lists
# `bst_kinds` and `bst_paths`, relative to the prefix; 1.6.0 and 1.7.0 wrote
# them absolute, from the prefix of the bin/bst-get-size that they name.
macro(bst_read_record record)
  file(STRINGS "${record}" lines ENCODING UTF-8)
  string(REGEX MATCH "(^|;)file [0-9a-f]+ (/[^;]*)/bin/bst-get-size(;|$)" old "${lines}")
  set(old "${CMAKE_MATCH_2}/")
  string(LENGTH "${old}" length)
  set(bst_kinds "")
  set(bst_paths "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(folder|file [0-9a-f]+) (.+)$")
      bst_refuse("${record} holds a line that is no entry:\n ${line}")
    endif()
    list(APPEND bst_kinds "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}/.")
    string(FIND "${path}" "${old}" at)
    if(at EQUAL 0 AND NOT old STREQUAL "/")
      string(SUBSTRING "${path}" ${length} -1 path)
    endif()
    string(REGEX REPLACE "(.)/\\.$" "\\1" path "${path}")
    list(APPEND bst_paths "${path}")
  endforeach()
endmacro()
# The one check of what is there, before anything changes: refuses a path of
# `ARGN` that by its real path leads out of `prefix`, or that whoever runs this
# may not change, it or its folder (or the nearest folder there), as access(2)
# tells; and as root, one that anyone else could change, or a folder above:
# each must be root's and writable by no one else, or sticky, as /tmp is.
function(bst_check prefix)
  execute_process(COMMAND perl -MPOSIX -MCwd=realpath -MFile::Basename -e [[
    my ($otherwise, $prefix, %seen) = splice @ARGV, 0, 2;
    sub there { my $path = shift; $path = dirname $path until -e $path; $path }
    sub real { my $path = shift; realpath(there $path) . substr $path, length there $path }
    my $top = real($prefix) =~ s|/?$|/|r;
    for (@ARGV) {
      next if index(real($_) . "/", $top) == 0;
      printf "%s leads out of the prefix, to %s:\n install into a prefix of its own, and "
        . "link it in from there", $_, real $_;
      exit;
    }
    # Whether others than root may change a path, or it or a folder above it.
    sub others { my ($uid, $mode) = (stat shift)[4, 2]; $uid || $mode & 022 && !($mode & 01000) }
    sub above { my $up = shift; others($up) || $up ne "/" && above(dirname $up) }
    my %asked = map { realpath(there $_) => 1 } map { $_, dirname $_ } @ARGV;
    for my $path (sort keys %asked) {
      for (my $up = $path; !$seen{$up}++; $up = dirname $up) {
        my ($uid, $mode) = ((stat $up)[4], (stat _)[2] & 07777);
        my ($owner, $me) = map { scalar(getpwuid $_) // $_ } $uid, $>;
        my $why = $> == 0 && others($up)
          ? "others than root may change it, and root acts only where no one else can"
          : !$asked{$up} || POSIX::access($up, -d $up ? W_OK | X_OK : W_OK) ? next : $!;
        my $fix = $uid == $> ? $otherwise : $uid != 0
          ? "run the same command as $owner" . ($> == 0 ? ", without sudo" : "")
          : above($up) ? "give it back, then run it again: sudo chown -R $me: $up"
          : "run the same command with sudo";
        printf "%s may not change %s (%s's, mode %o):\n %s: %s", $me, $up, $owner, $mode,
          $why, $fix;
        exit;
      }
    }]] "${bst_otherwise}" "${prefix}" ${ARGN} OUTPUT_VARIABLE refusal COMMAND_ERROR_IS_FATAL ANY)
  if(refusal)
    bst_refuse("${refusal}")
  endif()
endfunction()
if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE) # included
  return()
endif()
set(bst_nothing "Nothing removed")
set(bst_otherwise "mend that and run the uninstall again")
get_filename_component(prefix "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(share "${prefix}/${bst_share}")
set(record "${share}/install-record.txt")
if(NOT EXISTS "${record}")
  bst_refuse("no install is recorded beside ${CMAKE_CURRENT_LIST_FILE}")
endif()
bst_read_record("${record}")
list(TRANSFORM bst_paths PREPEND "${prefix}/" OUTPUT_VARIABLE paths)
list(TRANSFORM paths REPLACE "/\\.$" "")
# What goes: each file still as installed, each folder, and last the folders
# on the way to the record. A path named that is not there is gone.
execute_process(COMMAND perl -e [[print -l ? "link" : -d _ ? "folder" : -f _ ? "file" :
  -e _ ? "other" : "gone", "\n" for @ARGV]] ${paths} OUTPUT_VARIABLE kinds)
string(REGEX MATCHALL "[a-z]+" kinds "${kinds}")
foreach(path kind is IN ZIP_LISTS paths bst_kinds kinds)
  set(as "${is}")
  if(is STREQUAL "file")
    file(SHA256 "${path}" hash)
    set(is "file ${hash}")
  endif()
  cmake_path(IS_PREFIX path "${share}" above)
  if(is STREQUAL kind AND above)
    list(APPEND last "${path}")
  elseif(is STREQUAL kind)
    list(APPEND ${as} "${path}")
  endif()
endforeach()
# Nothing is removed unless all of it may be, so that an uninstall without
# the rights it needs changes nothing.
bst_check("${prefix}" ${file} ${folder} ${last} "${record}")
list(SORT folder ORDER DESCENDING)
execute_process(COMMAND rm -f -- ${file} ERROR_VARIABLE said)
execute_process(COMMAND rmdir --ignore-fail-on-non-empty -- ${folder} "${share}" ERROR_VARIABLE why)
string(APPEND said "${why}")
# What is left stays named in the record. Where nothing is but the folders on
# the way to it, holding nothing else, it goes with them in one command.
foreach(path relative kind IN ZIP_LISTS paths bst_paths bst_kinds)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    list(APPEND left "${kind} ${relative}")
    list(APPEND named "${path}")
  endif()
endforeach()
list(TRANSFORM bst_kept PREPEND "${share}/")
foreach(path IN LISTS last)
  file(GLOB held LIST_DIRECTORIES true "${path}/*")
  list(APPEND named ${held})
endforeach()
list(REMOVE_ITEM named ${last} ${bst_kept})
list(REMOVE_DUPLICATES named)
list(SORT last ORDER DESCENDING)
if(NOT named)
  execute_process(COMMAND rm -d -f -- ${bst_kept} ${last} ERROR_VARIABLE why)
  string(APPEND said "${why}")
else()
  list(JOIN left "\n" text)
  file(WRITE "${record}.new" "${text}\n")
  file(CHMOD "${record}.new" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${record}.new" "${record}")
  list(JOIN named "\n " named)
  message(STATUS "Left in place, and named in ${record}:\n ${named}")
endif()
if(said)
  message(FATAL_ERROR " ${said}\n Not all removed: mend that and run the uninstall again")
endif()
