# `cpack -G DEB` in the build folder makes a Debian package of what
# `cmake --install --strip` installs.

set(BST_PACKAGE_MAINTAINER "bst-get-size maintainers <maintainers@users.noreply.c-seed-f835fca7.example>"
  CACHE STRING "The Maintainer field of the Debian package and its changelog")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
bst-get-size reads integers from standard input, inserts each one into an
unbalanced binary search tree, and after every insertion prints the values
in order, a sideways diagram of the tree and its size.")
set(CPACK_PACKAGE_CONTACT "${BST_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BST_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
