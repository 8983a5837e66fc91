# What `cmake --install` puts under the prefix: the programs, their manual
# pages, the copyright file and the changelog, by CMake's own install,
# between the two steps of InstallSteps.cmake.

set(bst_programs bst-get-size bst-draw)
set(bst_files ${bst_manual_pages})
list(TRANSFORM bst_files PREPEND ${CMAKE_INSTALL_MANDIR}/man1/)
list(PREPEND bst_files ${CMAKE_INSTALL_DOCDIR}/copyright ${CMAKE_INSTALL_DOCDIR}/changelog.gz)

function(bst_install_step step)
  install(CODE "block()
  set(bst_step ${step})
  set(bst_build \"${PROJECT_BINARY_DIR}\")
  set(bst_objcopy \"${CMAKE_OBJCOPY}\")
  set(bst_programs \"${bst_programs}\")
  list(TRANSFORM bst_programs PREPEND \"${CMAKE_INSTALL_BINDIR}/\")
  set(bst_files \"${bst_files}\")
  list(PREPEND bst_files \${bst_programs})
  include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstallSteps.cmake\")
endblock()")
endfunction()

# For CMake's own install too: the prefix made absolute from where the
# install runs, and normalized, since CMake would make the folder that a
# ".." steps out of; CMake reads --prefix / as empty. And every file is
# copied, not only those newer than the one in place.
install(CODE [[
if(CMAKE_INSTALL_PREFIX STREQUAL "")
  set(CMAKE_INSTALL_PREFIX /)
endif()
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE)
set(ENV{CMAKE_INSTALL_ALWAYS} 1)
]])
bst_install_step(start)
# As programs rather than targets, so that CMake does not strip them: the
# finish step does, and sees whether that worked.
foreach(program IN LISTS bst_programs)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
foreach(file IN LISTS bst_files)
  cmake_path(GET file PARENT_PATH folder)
  cmake_path(GET file FILENAME name)
  install(FILES ${PROJECT_BINARY_DIR}/${name} DESTINATION ${folder})
endforeach()
bst_install_step(finish)
