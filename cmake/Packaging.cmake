# `cpack -G DEB` in the build folder makes a Debian package of what
# `cmake --install --strip` installs, named, versioned and summed up as the
# project, its maintainer the contact.

set(CPACK_PACKAGE_DESCRIPTION "\
bst-get-size reads integers from standard input, inserts each one into an
unbalanced binary search tree, and after every insertion prints the values
in order, a sideways diagram of the tree and its size.")
set(CPACK_PACKAGE_CONTACT "${BST_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Read by cpack itself: it checks the tools and dates the files.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake)
set(CPACK_BST_RELEASE_EPOCH ${bst_release_epoch})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebMemberModes.cmake)

include(CPack)
