# What `cmake --install` puts under the prefix: the program, its manual
# page and, in share/doc/bst-get-size, the copyright file and changelog.

include(GNUInstallDirs)

install(TARGETS bst-get-size RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/bst-get-size.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
