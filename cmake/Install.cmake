# What `cmake --install` puts under the prefix, copied by InstallSteps.cmake
# rather than by CMake, whose install follows CMAKE_INSTALL_MODE into links.
set(bst_files ${bst_manual_pages})
list(TRANSFORM bst_files PREPEND ${CMAKE_INSTALL_MANDIR}/man1/)
list(PREPEND bst_files ${CMAKE_INSTALL_BINDIR}/bst-get-size ${CMAKE_INSTALL_BINDIR}/bst-draw)
list(APPEND bst_files ${CMAKE_INSTALL_DOCDIR}/copyright ${CMAKE_INSTALL_DOCDIR}/changelog.gz)
install(CODE "block(PROPAGATE CMAKE_INSTALL_MANIFEST_FILES)
  set(bst_build \"${PROJECT_BINARY_DIR}\")
  set(bst_objcopy \"${CMAKE_OBJCOPY}\")
  set(bst_bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(bst_files \"${bst_files}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake\")
endblock()")
