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

# CHANGELOG.md's sections ("## VERSION (DATE)", then "- " items and their
# indented lines) as the entries of a Debian changelog, line by line; the
# newest one's date dates the package. Meanwhile each ";" is a unit
# separator, since it would split the list of lines.
file(READ CHANGELOG.md changes)
string(ASCII 31 unit)
string(REPLACE ";" "${unit}" changes "${changes}")
string(REGEX MATCHALL "[^\n]*\n" lines "${changes}")
set(debian_changelog "")
set(signature "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([^)]+)\\)\n$")
    set(version ${CMAKE_MATCH_1})
    bst_release_time(date epoch "${CMAKE_MATCH_2}")
    if(NOT DEFINED BST_RELEASE_EPOCH)
      set(BST_RELEASE_EPOCH ${epoch})
    endif()
    string(APPEND debian_changelog "${signature}${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
    set(signature "\n -- ${BST_PACKAGE_MAINTAINER}  ${date}\n\n")
  elseif(signature AND line MATCHES "^(- |  [^ ]|    )(.*)$")
    set(text "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "^- $" "  * " start "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^  ([^ ])$" "    \\1" start "${start}")
    string(APPEND debian_changelog "${start}${text}")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" debian_changelog "${debian_changelog}${signature}")
string(REPLACE "${unit}" ";" debian_changelog "${debian_changelog}")
file(WRITE ${PROJECT_BINARY_DIR}/changelog "${debian_changelog}")

# No name or time stored, so that the same sources give the same bytes.
foreach(document IN ITEMS bst-get-size.1 changelog)
  execute_process(COMMAND ${GZIP} -9n -c ${PROJECT_BINARY_DIR}/${document}
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/${document}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
