# Read by cpack, not at configure time: checks the tools that the Debian
# package needs, which the program builds without, and dates the package.

if(CPACK_GENERATOR STREQUAL "DEB")
  # Without dpkg-shlibdeps CPack would only warn, and make a package that
  # depends on nothing.
  foreach(tool_and_package "dpkg-shlibdeps;dpkg-dev" "file;file")
    list(GET tool_and_package 0 tool)
    list(GET tool_and_package 1 package)
    find_program(BST_${tool} ${tool})
    if(NOT BST_${tool})
      message(FATAL_ERROR "The Debian package needs ${tool}, from the package ${package}")
    endif()
  endforeach()
endif()

# Every time stamp in the package is the release time of CHANGELOG.md's
# newest entry, unless SOURCE_DATE_EPOCH says otherwise.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_BST_RELEASE_EPOCH})
endif()
