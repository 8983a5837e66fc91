# Install step 3: puts in place the manual page made for this prefix and
# the documents that CMake passed over, drops the stripped program's notes,
# writes the record and the uninstall, and leaves the build folder to its
# owner (doc/packaging.md).

# The manual page names the copyright file by its path under the prefix.
set(BST_DOCDIR "${CMAKE_INSTALL_PREFIX}")
cmake_path(APPEND BST_DOCDIR "${bst_docdir}")
cmake_path(ABSOLUTE_PATH BST_DOCDIR NORMALIZE)
set(PROJECT_VERSION "${bst_version}")
set(page "${bst_build}/install-manual/bst-get-size.1")
configure_file("${bst_manual_source}" "${page}" @ONLY)
execute_process(COMMAND "${bst_gzip}" -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${bst_mandir}/man1" TYPE FILE FILES "${page}.gz")
file(REMOVE_RECURSE "${bst_build}/install-manual")

# Each document that CMake passed over as up to date, though its bytes
# differ (doc/packaging.md).
foreach(document IN ITEMS copyright changelog.gz)
  set(installed "${bst_prefix}/${bst_docdir}/${document}")
  file(SHA256 "${installed}" got)
  file(SHA256 "${bst_build}/${document}" wanted)
  if(NOT got STREQUAL wanted)
    message(STATUS "Installing again, changed: ${installed}")
    file(COPY_FILE "${bst_build}/${document}" "${installed}")
    file(CHMOD "${installed}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()

if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND "${bst_objcopy}" --remove-section=.comment --remove-section=.note
                          "${bst_prefix}/${bst_program}" COMMAND_ERROR_IS_FATAL ANY)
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
  file(WRITE "${bst_record}" "${lines}")
  file(CHMOD "${bst_record}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL DESTINATION "${bst_prefix}/share/bst-get-size" TYPE FILE FILES "${bst_uninstaller}")
  file(REMOVE "${old_record}")
  execute_process(COMMAND rmdir -- "${bst_build}/installs" ERROR_QUIET)
endif()

# As root: the manifest, which CMake writes next, made first for the owner.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
if(uid EQUAL 0)
  if(CMAKE_INSTALL_COMPONENT)
    set(manifest "${bst_build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  else()
    set(manifest "${bst_build}/install_manifest.txt")
  endif()
  file(TOUCH "${manifest}")
  execute_process(COMMAND chown "--reference=${bst_build}" -- "${manifest}" COMMAND_ERROR_IS_FATAL ANY)
endif()
