# Install step 3: drops the stripped program's compiler comment, writes
# the record and the uninstall, and leaves the build folder to its owner
# (doc/packaging.md).

# The compiler's version string, which Debian's own strip step removes too.
if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND "${bst_objcopy}" --remove-section=.comment "${bst_prefix}/${bst_program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

if(NOT bst_staged)
  # This install's files, then the earlier entries of the record and of the
  # one that 1.2.0 or 1.3.0 kept in the build folder for this prefix.
  set(lines "")
  set(seen "")
  foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    cmake_path(ABSOLUTE_PATH path NORMALIZE)
    file(SHA256 "${path}" hash)
    string(APPEND lines "file ${hash} ${path}\n")
    list(APPEND seen "${path}")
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
  # 1.2.0 made its folders under the umask: 0700 under umask 077.
  foreach(folder IN LISTS old_folders)
    if(IS_DIRECTORY "${folder}")
      file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
  message(STATUS "Installing: ${bst_record}")
  file(WRITE "${bst_record}" "${lines}")
  file(CHMOD "${bst_record}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL DESTINATION "${bst_prefix}/share/bst-get-size" TYPE FILE FILES "${bst_uninstaller}")
  if(EXISTS "${old_record}")
    message(STATUS "Taken over and removed, the record of an earlier release: ${old_record}")
    file(REMOVE "${old_record}")
  endif()
  execute_process(COMMAND rmdir -- "${bst_build}/installs" ERROR_QUIET)
endif()

# As root: the manifest, which CMake writes next, made first for the owner.
if(bst_uid EQUAL 0)
  if(CMAKE_INSTALL_COMPONENT)
    set(manifest "${bst_build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  else()
    set(manifest "${bst_build}/install_manifest.txt")
  endif()
  file(TOUCH "${manifest}")
  execute_process(COMMAND chown "--reference=${bst_build}" -- "${manifest}" COMMAND_ERROR_IS_FATAL ANY)
endif()
