# The record of what `cmake --install` put where, read by the uninstall.
#
# install_manifest.txt cannot serve: every install rewrites it, cpack's
# staged install among them, with the package's paths. So each install
# from a build folder also keeps a record of its own in that folder, one
# for each destination (DESTDIR and prefix together), which later installs
# into the same destination add to. A record holds lines of three kinds:
#
#   destination DIR
#   folder DIR           (a folder that an install created)
#   file SHA256 PATH     (a file that an install put in place, and its hash)
#
# Included by the install script and by the uninstall script; both run in
# CMake's script mode, which otherwise keeps the oldest policies.
cmake_policy(VERSION 3.25)

# The destination that an install into `prefix` writes to, as an absolute
# path without a trailing slash: relative prefixes count from the current
# folder, as `cmake --install` takes them.
function(bst_install_destination out prefix)
  set(destination "$ENV{DESTDIR}${prefix}")
  cmake_path(ABSOLUTE_PATH destination NORMALIZE)
  string(REGEX REPLACE "(.)/$" "\\1" destination "${destination}")
  set(${out} "${destination}" PARENT_SCOPE)
endfunction()

function(bst_install_record_path out records destination)
  string(SHA1 key "${destination}")
  set(${out} "${records}/${key}.txt" PARENT_SCOPE)
endfunction()

# Reads a record into `<name>_folders` and `<name>_files`, the latter as
# "SHA256 PATH" entries; both are empty where there is no record.
function(bst_read_install_record name record)
  set(folders "")
  set(files "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^folder (.+)$")
        list(APPEND folders "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^file (.+)$")
        list(APPEND files "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  set(${name}_folders "${folders}" PARENT_SCOPE)
  set(${name}_files "${files}" PARENT_SCOPE)
endfunction()

# The folders that an install into `folders` would have to create: each of
# them, and each folder above them, that does not exist yet.
function(bst_missing_folders out)
  set(missing "")
  foreach(folder IN LISTS ARGN)
    while(NOT IS_DIRECTORY "${folder}" AND NOT folder IN_LIST missing)
      list(APPEND missing "${folder}")
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()
  endforeach()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# Adds an install to the record of its destination: the files it put in
# place (`installed`) and the folders that it created, those of
# `were_missing` that exist now.
function(bst_record_install records destination installed were_missing)
  bst_install_record_path(record "${records}" "${destination}")
  bst_read_install_record(earlier "${record}")

  set(folders "")
  foreach(folder IN LISTS earlier_folders were_missing)
    if(IS_DIRECTORY "${folder}" AND NOT folder IN_LIST folders)
      list(APPEND folders "${folder}")
    endif()
  endforeach()

  # A file installed again replaces its earlier entry.
  set(files "")
  foreach(path IN LISTS installed)
    file(SHA256 "${path}" hash)
    list(APPEND files "${hash} ${path}")
  endforeach()
  foreach(entry IN LISTS earlier_files)
    string(REGEX REPLACE "^[^ ]+ " "" path "${entry}")
    if(NOT path IN_LIST installed)
      list(APPEND files "${entry}")
    endif()
  endforeach()

  set(text "destination ${destination}\n")
  foreach(folder IN LISTS folders)
    string(APPEND text "folder ${folder}\n")
  endforeach()
  foreach(entry IN LISTS files)
    string(APPEND text "file ${entry}\n")
  endforeach()
  file(WRITE "${record}" "${text}")
endfunction()
