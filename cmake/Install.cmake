# What `cmake --install` puts under the prefix, in three steps that each read
# the one set of values written here (doc/packaging.md has the why).

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install-settings.cmake @ONLY CONTENT [[
cmake_policy(VERSION 3.25)
set(bst_build "@PROJECT_BINARY_DIR@")
set(bst_uninstaller "@PROJECT_SOURCE_DIR@/cmake/uninstall.cmake")
set(bst_objcopy "@CMAKE_OBJCOPY@")
set(bst_program "@CMAKE_INSTALL_BINDIR@/bst-get-size@CMAKE_EXECUTABLE_SUFFIX@")
set(bst_folders "@CMAKE_INSTALL_BINDIR@;@CMAKE_INSTALL_MANDIR@/man1;@CMAKE_INSTALL_DOCDIR@")
# Where the install runs, and what it writes to: cpack's and any DESTDIR's
# staged install is a package's business, and records nothing.
get_property(bst_role GLOBAL PROPERTY CMAKE_ROLE)
if(bst_role STREQUAL "CPACK" OR NOT "$ENV{DESTDIR}" STREQUAL "")
  set(bst_staged TRUE)
else()
  set(bst_staged FALSE)
endif()
set(bst_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH bst_prefix NORMALIZE)
string(REGEX REPLACE "(.)/$" "\\1" bst_prefix "${bst_prefix}")
set(bst_record "${bst_prefix}/share/bst-get-size/install-record.txt")
execute_process(COMMAND id -u OUTPUT_VARIABLE bst_uid OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
]])

function(bst_install_step script)
  install(CODE "block()
  include(\"${PROJECT_BINARY_DIR}/install-settings.cmake\")
  include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}\")
endblock()")
endfunction()

# Before CMake's own install: a prefix spelled with ".." would make the
# folder that ".." steps out of; and without CMAKE_INSTALL_ALWAYS, CMake
# passes over a file as old as the one in place, whatever its bytes.
install(CODE "cmake_path(NORMAL_PATH CMAKE_INSTALL_PREFIX)
set(ENV{CMAKE_INSTALL_ALWAYS} 1)")
bst_install_step(InstallFolders.cmake)
install(TARGETS bst-get-size RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/bst-get-size.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
bst_install_step(InstallFinish.cmake)
