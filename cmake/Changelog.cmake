# Reads CHANGELOG.md, in the form of Keep a Changelog, before project(): its
# newest release is the version, and its releases become the Debian
# changelog. It sets
#   bst_version             the newest release's version
#   bst_release_date        its day, YYYY-MM-DD, which the manual pages give
#   bst_release_epoch       its time in seconds since 1970, which dates the package
#   bst_releases            every release's version, newest first, and for each
#   bst_release_<V>_time    its time as RFC 5322 gives it, in UTC
#   bst_release_<V>_items   its items as the lines of a Debian changelog entry
# The [Unreleased] section is checked as the others are, and left out. A
# line that does not fit the form fails configure, naming CHANGELOG.md and
# the line.

# Read here, not by configure_file, so a change must configure the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)

function(bst_changelog_error number problem)
  # The leading space keeps CMake from reflowing the message onto more lines.
  message(FATAL_ERROR " CHANGELOG.md:${number}: ${problem}")
endfunction()

# A heading's date, "2026-12-21" or "2026-12-21T20:45:00Z" (midnight where
# it gives no time), as seconds since 1970 in `epoch` and as RFC 5322 in
# `time`. date(1) refuses a day or a time out of range, and LC_ALL=C keeps
# the names of the day and the month English under any locale.
function(bst_release_time epoch time stamp number)
  set(full "${stamp}")
  if(NOT full MATCHES "T")
    string(APPEND full "T00:00:00Z")
  endif()
  execute_process(COMMAND env LC_ALL=C date -u -d "${full}" "+%s %a, %d %b %Y %T %z"
                  OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed OR NOT answer MATCHES "^([0-9]+) (.+)$")
    bst_changelog_error(${number} "no such date or time: ${stamp}")
  endif()
  set(${epoch} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${time} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# An item's text as the lines of a Debian changelog item: "  * " before the
# first, four spaces before the others, each within the 80 columns that
# lintian allows (counted in bytes, which is never fewer).
function(bst_debian_item lines text number)
  string(REGEX REPLACE "  +" " " text "${text}")
  string(STRIP "${text}" text)
  set(wrapped "")
  set(indent "  * ")
  string(LENGTH "${text}" length)
  while(length GREATER 76)
    # The last space within the 77 bytes from here ends a line of at most 76.
    string(SUBSTRING "${text}" 0 77 head)
    string(FIND "${head}" " " cut REVERSE)
    if(cut LESS 1)
      bst_changelog_error(${number} "a word too long for a line of the Debian changelog: ${head}...")
    endif()
    string(SUBSTRING "${text}" 0 ${cut} line)
    math(EXPR cut "${cut} + 1")
    string(SUBSTRING "${text}" ${cut} -1 text)
    string(APPEND wrapped "${indent}${line}\n")
    set(indent "    ")
    string(LENGTH "${text}" length)
  endwhile()
  set(${lines} "${wrapped}${indent}${text}\n" PARENT_SCOPE)
endfunction()

# Within bst_read_changelog: ends the item being read, whose lines go into
# its section's entry, and the release, whose entry is then complete. The
# entry above the first release, [Unreleased]'s, is dropped there.
macro(bst_end_item)
  if(NOT item STREQUAL "")
    bst_debian_item(lines "${item}" ${item_line})
    string(APPEND items "${lines}")
  endif()
  set(item "")
endmacro()
macro(bst_end_release)
  if(NOT newer STREQUAL "")
    set(bst_release_${newer}_time "${newer_time}" PARENT_SCOPE)
    set(bst_release_${newer}_items "${items}" PARENT_SCOPE)
  endif()
  set(items "")
endmacro()

function(bst_read_changelog path)
  file(READ "${path}" rest)
  set(number 0)
  set(section "")   # empty above the first heading, then Unreleased or a version
  set(newer "")     # the release above, once there is one
  set(releases "")
  set(group "")
  set(item "")
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      set(line "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${rest}" ${end} -1 rest)
    endif()
    math(EXPR number "${number} + 1")

    if(NOT item STREQUAL "" AND line MATCHES "^  +([^ ].*)$")
      string(APPEND item " ${CMAKE_MATCH_1}")
      continue()
    endif()
    bst_end_item()
    if(line MATCHES "^## \\[Unreleased\\]$")
      if(NOT section STREQUAL "")
        bst_changelog_error(${number} "[Unreleased] comes before every release")
      endif()
      set(section Unreleased)
      set(group "")
    elseif(line MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - (([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])(T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z)?)$")
      set(version ${CMAKE_MATCH_1})
      set(day ${CMAKE_MATCH_3})
      bst_release_time(epoch time "${CMAKE_MATCH_2}" ${number})
      bst_end_release()
      if(newer STREQUAL "")
        set(bst_version ${version} PARENT_SCOPE)
        set(bst_release_date ${day} PARENT_SCOPE)
        set(bst_release_epoch ${epoch} PARENT_SCOPE)
      elseif(NOT epoch LESS newer_epoch)
        bst_changelog_error(${number} "${version} is not older than ${newer} above it; a release on the day of another gives its time as well, as in 2026-12-21T20:45:00Z")
      endif()
      list(APPEND releases ${version})
      set(section ${version})
      set(newer ${version})
      set(newer_epoch ${epoch})
      set(newer_time "${time}")
      set(group "")
    elseif(NOT section STREQUAL "" AND line MATCHES "^### (Added|Changed|Deprecated|Removed|Fixed|Security)$")
      set(group "${CMAKE_MATCH_1}: ")
    elseif(line MATCHES "^##")
      bst_changelog_error(${number} "a heading reads \"## [Unreleased]\", \"## [1.2.3] - 2026-12-21\" (with T20:45:00Z after the date where an earlier release fell on that day) or \"### Added\" (or Changed, Deprecated, Removed, Fixed, Security)")
    elseif(section STREQUAL "" OR line STREQUAL "" OR line MATCHES "^\\[[^]]+\\]: ")
      # The title and the preamble, empty lines, and link definitions.
    elseif(line MATCHES "^- (.*[^ ].*)$")
      set(item "${group}${CMAKE_MATCH_1}")
      set(item_line ${number})
    else()
      bst_changelog_error(${number} "neither a heading, an item (\"- \") nor the indented continuation of one")
    endif()
  endwhile()
  bst_end_item()
  if(newer STREQUAL "")
    message(FATAL_ERROR " CHANGELOG.md: no release, such as \"## [1.2.3] - 2026-12-21\"")
  endif()
  bst_end_release()
  set(bst_releases ${releases} PARENT_SCOPE)
endfunction()

bst_read_changelog(${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)
