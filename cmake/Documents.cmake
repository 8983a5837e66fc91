# Makes in the build folder the documents that are installed beside the
# program: the manual page, the Debian copyright file and changelog.

find_program(GZIP gzip REQUIRED)

set(BST_PACKAGE_MAINTAINER "bst-get-size maintainers <maintainers@users.noreply.c-seed-f835fca7.example>"
  CACHE STRING "The Maintainer field of the Debian package and its changelog")

# The manual page is tracked by configure_file; the other two sources are
# read here, so a change to them must configure the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

configure_file(doc/bst-get-size.1.in bst-get-size.1 @ONLY)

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

# A release's date as CHANGELOG.md gives it ("Mon, 21 Dec 2026", or with
# "04:00:00 +0000" after it), in `full` with the time of day and in `epoch`
# as seconds since 1970. date(1) takes either form; its answer must give the
# date back, which a wrong weekday or a typing slip does not.
function(bst_release_time full epoch date)
  execute_process(COMMAND env LC_ALL=C date -u -d "${date}" "+%s %a, %d %b %Y %T %z"
                  OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  string(REGEX MATCH "^([0-9]+) (.*)$" answer "${answer}")
  if(failed OR NOT (CMAKE_MATCH_2 STREQUAL date OR CMAKE_MATCH_2 STREQUAL "${date} 00:00:00 +0000"))
    message(FATAL_ERROR "CHANGELOG.md: \"${date}\" is no date like \"Mon, 21 Dec 2026\"")
  endif()
  set(${full} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${epoch} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# CHANGELOG.md's sections ("## VERSION (DATE)", then "- " items) as the
# entries of a Debian changelog; the newest one's date dates the package.
file(READ CHANGELOG.md changes)
string(FIND "${changes}" "\n## " first)
math(EXPR first "${first} + 1")
string(SUBSTRING "${changes}" ${first} -1 changes)
set(debian_changelog "")
while(changes MATCHES "^## ([^ ]+) \\(([^)]+)\\)\n+")
  set(version ${CMAKE_MATCH_1})
  bst_release_time(date epoch "${CMAKE_MATCH_2}")
  if(NOT DEFINED BST_RELEASE_EPOCH)
    set(BST_RELEASE_EPOCH ${epoch})
  endif()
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

 -- ${BST_PACKAGE_MAINTAINER}  ${date}

")
endwhile()
string(REGEX REPLACE "\n$" "" debian_changelog "${debian_changelog}")
file(WRITE ${PROJECT_BINARY_DIR}/changelog "${debian_changelog}")

# No name or time stored, so that the same sources give the same bytes.
foreach(document IN ITEMS bst-get-size.1 changelog)
  execute_process(COMMAND ${GZIP} -9n -c ${PROJECT_BINARY_DIR}/${document}
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/${document}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
