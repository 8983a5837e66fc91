# What `cmake --install` puts under the prefix: the program, its manual
# page and, in share/doc/bst-get-size, the copyright file and changelog.
# Every install is also recorded in the build folder, for the uninstall
# (InstallRecord.cmake, uninstall.cmake).

# The records' folder, which uninstall.cmake finds by this name in the
# build folder.
set(BST_INSTALLS ${PROJECT_BINARY_DIR}/installs)
file(MAKE_DIRECTORY ${BST_INSTALLS})

# What the install code below needs to know of this build.
install(CODE "
  set(bst_build \"${CMAKE_BINARY_DIR}\")
  set(bst_installs \"${BST_INSTALLS}\")
  set(bst_folders \"${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_DOCDIR}\")
  set(bst_docdir \"${CMAKE_INSTALL_DOCDIR}\")
  set(bst_mandir \"${CMAKE_INSTALL_MANDIR}\")
  set(bst_manual_source \"${PROJECT_SOURCE_DIR}/doc/bst-get-size.1.in\")
  set(bst_version \"${PROJECT_VERSION}\")
  set(bst_gzip \"${GZIP}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake\")
")

# Before anything is put in place: which folders the install will create.
# It creates them here, each 0755 whatever the umask of whoever installs:
# file(INSTALL) would make them with mkdir(2), which the umask masks even
# where CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS is set, and a folder
# under /usr/local, or in the package, that only root can enter hides the
# manual page and the documents from everyone else. cpack makes the
# prefix, the package's /usr, itself, with mkdir(2) too.
install(CODE [[
  get_property(bst_role GLOBAL PROPERTY CMAKE_ROLE)
  bst_install_destination(bst_destination "${CMAKE_INSTALL_PREFIX}")
  set(bst_full_folders "")
  foreach(folder IN LISTS bst_folders)
    set(full "${bst_destination}")
    cmake_path(APPEND full "${folder}")
    list(APPEND bst_full_folders "${full}")
  endforeach()
  bst_missing_folders(bst_missing ${bst_full_folders})
  set(bst_made ${bst_missing})
  if(bst_role STREQUAL "CPACK")
    list(APPEND bst_made "${bst_destination}")
  endif()
  if(bst_made)
    file(MAKE_DIRECTORY ${bst_made})
    file(CHMOD ${bst_made} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
]])

install(TARGETS bst-get-size RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page names the copyright file by its full path, which
# depends on the prefix that the install is given, so it is made now.
install(CODE [[
  set(BST_DOCDIR "${CMAKE_INSTALL_PREFIX}")
  cmake_path(APPEND BST_DOCDIR "${bst_docdir}")
  cmake_path(ABSOLUTE_PATH BST_DOCDIR NORMALIZE)
  set(PROJECT_VERSION "${bst_version}")
  set(bst_manual "${bst_installs}/bst-get-size.1")
  configure_file("${bst_manual_source}" "${bst_manual}" @ONLY)
  execute_process(COMMAND "${bst_gzip}" -9nf "${bst_manual}" COMMAND_ERROR_IS_FATAL ANY)
  set(bst_man1 "${CMAKE_INSTALL_PREFIX}")
  cmake_path(APPEND bst_man1 "${bst_mandir}" man1)
  file(INSTALL DESTINATION "${bst_man1}" TYPE FILE FILES "${bst_manual}.gz")
  file(REMOVE "${bst_manual}.gz")
]])

# `cmake --install --strip`, which the Debian package uses, also drops the
# compiler's notes, as Debian's own packaging does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(
      COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:bst-get-size>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
")

# The record, last. cpack's staged install is the package's business, not
# this machine's: it is not recorded.
install(CODE [[
  if(NOT bst_role STREQUAL "CPACK")
    set(bst_installed "")
    foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      list(APPEND bst_installed "$ENV{DESTDIR}${path}")
    endforeach()
    bst_record_install("${bst_installs}" "${bst_destination}" "${bst_installed}" "${bst_missing}")
  endif()
]])

# `sudo cmake --install build` must leave nothing in the build folder that
# its owner cannot write again: the owner's own installs and uninstalls
# write the records, and they and cpack install_manifest.txt. So an install
# as root hands what it writes there to the folder's owner: the records'
# folder with all in it, and the manifest, which CMake writes right after
# this code and which keeps the owner of a file that exists.
install(CODE [[
  execute_process(COMMAND id -u OUTPUT_VARIABLE bst_uid OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  if(bst_uid EQUAL 0)
    # The name that CMake gives the manifest.
    if(CMAKE_INSTALL_COMPONENT)
      set(bst_manifest "${bst_build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
    else()
      set(bst_manifest "${bst_build}/install_manifest.txt")
    endif()
    file(TOUCH "${bst_manifest}")
    execute_process(COMMAND chown -R "--reference=${bst_build}" -- "${bst_installs}" "${bst_manifest}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
]])
