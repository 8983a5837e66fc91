# What `cmake --install` puts under the prefix, in three steps that each read
# the one set of values written here (doc/packaging.md has the why).

# Each file the install puts in place, by its path under the prefix; its
# source is the build folder's file of the same name.
set(bst_documents ${CMAKE_INSTALL_DOCDIR}/copyright ${CMAKE_INSTALL_DOCDIR}/changelog.gz
                  ${CMAKE_INSTALL_MANDIR}/man1/bst-get-size.1.gz)
set(bst_program ${CMAKE_INSTALL_BINDIR}/bst-get-size${CMAKE_EXECUTABLE_SUFFIX})

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install-settings.cmake @ONLY CONTENT [[
cmake_policy(VERSION 3.25)
set(bst_build "@PROJECT_BINARY_DIR@")
set(bst_source "@PROJECT_SOURCE_DIR@")
set(bst_objcopy "@CMAKE_OBJCOPY@")
set(bst_program "@bst_program@")
set(bst_files "@bst_program@;@bst_documents@")
# Where the install runs, and what it writes to: cpack's and any DESTDIR's
# staged install is a package's business, and records nothing.
get_property(bst_role GLOBAL PROPERTY CMAKE_ROLE)
if(bst_role STREQUAL "CPACK" OR NOT "$ENV{DESTDIR}" STREQUAL "")
  set(bst_staged TRUE)
else()
  set(bst_staged FALSE)
endif()
# CMake reads --prefix / as the empty prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "")
  set(bst_prefix "$ENV{DESTDIR}/")
else()
  set(bst_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
endif()
cmake_path(ABSOLUTE_PATH bst_prefix NORMALIZE)
string(REGEX REPLACE "(.)/$" "\\1" bst_prefix "${bst_prefix}")
set(bst_share "${bst_prefix}/share/bst-get-size")
set(bst_record "${bst_share}/install-record.txt")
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
bst_install_step(InstallStart.cmake)
install(TARGETS bst-get-size RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(document IN LISTS bst_documents)
  cmake_path(GET document PARENT_PATH folder)
  cmake_path(GET document FILENAME name)
  install(FILES ${PROJECT_BINARY_DIR}/${name} DESTINATION ${folder})
endforeach()
bst_install_step(InstallFinish.cmake)
