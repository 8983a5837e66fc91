# Read by cpack, not at configure time: checks the tools that the Debian
# package needs, which the program builds without, and dates the package.

if(CPACK_GENERATOR STREQUAL "DEB")
  # Without dpkg-shlibdeps CPack would only warn, and make a package that
  # depends on nothing.
  find_program(BST_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(BST_FILE file)
  if(NOT BST_DPKG_SHLIBDEPS OR NOT BST_FILE)
    message(FATAL_ERROR " The Debian package needs dpkg-shlibdeps and file: apt-get install dpkg-dev file")
  endif()
endif()

# Every time stamp in the package is the release time of CHANGELOG.md's
# newest entry, unless SOURCE_DATE_EPOCH says otherwise.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_BST_RELEASE_EPOCH})
endif()
