# Read by cpack, not at configure time: checks the tools that the Debian
# package needs and the program builds without (CPack would only warn
# without dpkg-shlibdeps, and make a package that depends on nothing), and
# dates every file in the package by CHANGELOG.md's newest release, unless
# SOURCE_DATE_EPOCH says otherwise.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(BST_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(BST_FILE file)
  if(NOT BST_DPKG_SHLIBDEPS OR NOT BST_FILE)
    message(FATAL_ERROR " The Debian package needs dpkg-shlibdeps and file: "
      "apt-get install dpkg-dev file")
  endif()
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_BST_RELEASE_EPOCH})
endif()
