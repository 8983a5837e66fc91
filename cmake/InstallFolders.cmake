# Install step 1: refuses a root install into another user's folder, then
# creates each folder that the install needs and lacks, 0755 whatever the
# umask, and records those within a direct install's prefix.

# As root, not into a folder that another user owns, such as a home's
# ~/.local: the owner could not remove root's files, nor would root's
# uninstall trust a record there (doc/packaging.md).
if(bst_uid EQUAL 0 AND NOT bst_staged)
  set(path "${bst_prefix}")
  while(NOT EXISTS "${path}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
  execute_process(COMMAND stat -L -c %U -- "${path}" OUTPUT_VARIABLE owner
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT owner STREQUAL "root")
    message(FATAL_ERROR " Nothing installed: ${path} is ${owner}'s, and neither ${owner}'s uninstall\n\
 nor root's would remove root's files in it: install as ${owner}, the same command without sudo")
  endif()
endif()

set(needed ${bst_folders})
if(NOT bst_staged)
  list(APPEND needed share/bst-get-size)
endif()
set(missing "")
foreach(folder IN LISTS needed)
  set(path "${bst_prefix}")
  cmake_path(APPEND path "${folder}")
  while(NOT IS_DIRECTORY "${path}" AND NOT path IN_LIST missing)
    list(APPEND missing "${path}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
endforeach()
set(made ${missing})
if(bst_role STREQUAL "CPACK")
  # cpack has made the package's /usr itself, under the umask.
  list(APPEND made "${bst_prefix}")
endif()
if(made)
  file(MAKE_DIRECTORY ${made})
  file(CHMOD ${made} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

if(NOT bst_staged)
  set(lines "")
  foreach(path IN LISTS missing)
    cmake_path(IS_PREFIX bst_prefix "${path}" within)
    if(within)
      string(APPEND lines "folder ${path}\n")
    endif()
  endforeach()
  file(APPEND "${bst_record}" "${lines}")
endif()
