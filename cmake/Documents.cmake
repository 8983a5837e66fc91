# Makes in the build folder the documents that are installed beside the
# programs: the manual pages, the Debian copyright file and changelog, from
# CHANGELOG.md, by cmake/changelog.py, and from LICENSE.

set(BST_PACKAGE_MAINTAINER
  "bst-get-size maintainers <maintainers@users.noreply.c-seed-f835fca7.example>"
  CACHE STRING "The Maintainer field of the Debian package and its changelog")

# LICENSE's copyright line is the one place of the year and the holders,
# and its notice, as a DEP-5 license paragraph (each line indented by one
# space, an empty one written as " ."), that of the Debian copyright file;
# a change to it configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([0-9][-0-9, ]*[0-9]) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR " LICENSE: no line such as \"Copyright (c) 2026 The bst-get-size authors\"")
endif()
set(bst_copyright_years "${CMAKE_MATCH_1}")
set(copyright_holders "${CMAKE_MATCH_2}")
string(REPLACE "\n\n" "\n.\n" notice "${CMAKE_MATCH_3}")
string(REPLACE "\n" "\n " notice " ${notice}")

# Every doc/NAME.1.in is a manual page, made into NAME.1 with the release's
# version (@PROJECT_VERSION@), day (@bst_release_date@) and copyright years
# (@bst_copyright_years@), and compressed into NAME.1.gz. bst_manual_pages
# lists the NAME.1.gz for the install; a new page is found at the next build.
file(GLOB manual_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.1.in)
set(bst_manual_pages "")
foreach(source IN LISTS manual_sources)
  cmake_path(GET source STEM LAST_ONLY page)
  configure_file(${source} ${page} @ONLY)
  list(APPEND bst_manual_pages ${page}.gz)
endforeach()

file(WRITE ${PROJECT_BINARY_DIR}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${bst_copyright_years} ${copyright_holders}
License: Expat
${notice}
")

# The Debian changelog, of every release, the newest first.
execute_process(COMMAND ${Python3_EXECUTABLE} ${bst_changelog}
  ${PROJECT_NAME} "${BST_PACKAGE_MAINTAINER}"
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog COMMAND_ERROR_IS_FATAL ANY)

# No name or time stored, so that the same sources give the same bytes.
foreach(document IN LISTS bst_manual_pages ITEMS changelog.gz)
  string(REGEX REPLACE "\\.gz$" "" plain ${document})
  execute_process(COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/${plain}
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/${document} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
