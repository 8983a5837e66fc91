# The documents that are installed beside the program, made in the build
# folder: the manual page with this version in it, the Debian copyright
# file made from LICENSE, and CHANGELOG.md as a Debian changelog; the
# manual page and the changelog also compressed as Debian wants them.

find_program(GZIP gzip REQUIRED)

# The manual page is tracked by configure_file; the other two sources are
# read here, so a change to them must configure the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# gzip -9n: the best compression, and no name or time stored, so that the
# same sources always give the same bytes.
function(bst_compress file)
  execute_process(COMMAND ${GZIP} -9n -c ${file} OUTPUT_FILE ${file}.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

configure_file(doc/bst-get-size.1.in bst-get-size.1 @ONLY)
bst_compress(${PROJECT_BINARY_DIR}/bst-get-size.1)

# LICENSE's notice, as a DEP-5 license paragraph: each line indented by
# one space, an empty line written as " .".
file(READ LICENSE license)
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" notice "${license}")
string(REGEX REPLACE "\n+$" "" notice "${notice}")
string(REGEX REPLACE "\n\n" "\n.\n" notice "${notice}")
string(REGEX REPLACE "\n" "\n " notice " ${notice}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: 2026 The bst-get-size authors
License: Expat
${notice}
")

# CHANGELOG.md's sections ("## VERSION (DATE)", then "- " items) as the
# entries of a Debian changelog.
file(READ CHANGELOG.md changes)
string(FIND "${changes}" "\n## " first)
math(EXPR first "${first} + 1")
string(SUBSTRING "${changes}" ${first} -1 changes)
set(debian_changelog "")
while(changes MATCHES "^## ([^ ]+) \\(([^)]+)\\)\n+")
  set(version ${CMAKE_MATCH_1})
  set(date ${CMAKE_MATCH_2})
  string(LENGTH "${CMAKE_MATCH_0}" heading)
  string(SUBSTRING "${changes}" ${heading} -1 changes)
  string(FIND "${changes}" "\n## " next)
  if(next EQUAL -1)
    set(items "${changes}")
    set(changes "")
  else()
    string(SUBSTRING "${changes}" 0 ${next} items)
    math(EXPR next "${next} + 1")
    string(SUBSTRING "${changes}" ${next} -1 changes)
  endif()
  # A leading line feed lets every line be found by the one before it.
  string(REGEX REPLACE "\n+$" "" items "\n${items}")
  string(REPLACE "\n- " "\n  * " items "${items}")
  string(REGEX REPLACE "\n  ([^ *])" "\n    \\1" items "${items}")
  string(SUBSTRING "${items}" 1 -1 items)
  string(APPEND debian_changelog "\
${PROJECT_NAME} (${version}) unstable; urgency=medium

${items}

 -- ${BST_PACKAGE_MAINTAINER}  ${date} 00:00:00 +0000

")
endwhile()
string(REGEX REPLACE "\n$" "" debian_changelog "${debian_changelog}")
file(WRITE ${PROJECT_BINARY_DIR}/changelog "${debian_changelog}")
bst_compress(${PROJECT_BINARY_DIR}/changelog)
