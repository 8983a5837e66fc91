# Install step 3: strips the programs that CMake put in place, then, for a
# direct install, puts the uninstall beside the record and writes the
# record last, from what is in place; and leaves the build folder to its
# owner.

# The compiler's version string goes with the symbols, as Debian's own strip
# step removes it.
if(CMAKE_INSTALL_DO_STRIP)
  foreach(program IN LISTS bst_programs)
    execute_process(COMMAND "${bst_objcopy}" --strip-all --remove-section=.comment
                            "${bst_prefix}/${program}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR " Not all installed: ${bst_prefix}/${program} could not be\n\
 stripped (see above): mend that and run the install again")
    endif()
  endforeach()
endif()

if(NOT bst_staged)
  # This install's files with their hashes, the folders that this install
  # or a stopped one before it made, then what the record held before.
  set(lines "")
  set(seen "")
  foreach(file IN LISTS bst_files)
    file(SHA256 "${bst_prefix}/${file}" hash)
    string(APPEND lines "file ${hash} ${bst_prefix}/${file}\n")
    list(APPEND seen "${bst_prefix}/${file}")
  endforeach()
  set(noted "")
  if(EXISTS "${bst_note}")
    file(STRINGS "${bst_note}" noted ENCODING UTF-8)
  endif()
  foreach(folder IN LISTS noted)
    cmake_path(IS_PREFIX bst_prefix "${folder}" within)
    if(within AND IS_DIRECTORY "${folder}")
      string(APPEND lines "folder ${folder}\n")
      list(APPEND seen "${folder}")
    endif()
  endforeach()
  if(EXISTS "${bst_record}")
    file(STRINGS "${bst_record}" entries ENCODING UTF-8)
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^(folder|file [0-9a-f]+) (/.*)$" AND NOT CMAKE_MATCH_2 IN_LIST seen)
        string(APPEND lines "${entry}\n")
        list(APPEND seen "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endif()

  foreach(name IN ITEMS uninstall.cmake checks.cmake)
    file(READ "${bst_source}/cmake/${name}" script)
    bst_write("${bst_share}/${name}" "${script}")
  endforeach()
  bst_write("${bst_record}" "${lines}")
  foreach(name IN ITEMS uninstall.cmake checks.cmake install-record.txt)
    message(STATUS "Installing: ${bst_share}/${name}")
  endforeach()
  file(REMOVE "${bst_note}")
endif()

# As root: the manifest, which CMake writes next, made first for the owner.
if(bst_uid EQUAL 0)
  if(CMAKE_INSTALL_COMPONENT)
    set(manifest "${bst_build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  else()
    set(manifest "${bst_build}/install_manifest.txt")
  endif()
  file(TOUCH "${manifest}")
  execute_process(COMMAND chown "--reference=${bst_build}" -- "${manifest}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
