# Install step 3: strips the compiler's comment with the symbols, checks
# that each file put in place is the one the record names, and leaves the
# build folder to its owner (doc/packaging.md).

# CMake's own strip says nothing when it fails. The compiler's version
# string goes too, as Debian's own strip step removes it.
if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND "${bst_objcopy}" --strip-all --remove-section=.comment
                          "${bst_prefix}/${bst_program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR " Not all installed: ${bst_prefix}/${bst_program} could not be\n\
 stripped (see above): mend the cause and run the install again")
  endif()
endif()

if(NOT bst_staged)
  file(STRINGS "${bst_record}" entries REGEX "^file ")
  foreach(path IN LISTS bst_files)
    file(SHA256 "${bst_prefix}/${path}" hash)
    if(NOT "file ${hash} ${bst_prefix}/${path}" IN_LIST entries)
      message(FATAL_ERROR " Not all installed: ${bst_prefix}/${path} is not the file\n\
 that the record names: mend the cause and run the install again")
    endif()
  endforeach()
endif()

# As root: the manifest, which CMake writes next, made first for the owner.
if(bst_uid EQUAL 0)
  if(CMAKE_INSTALL_COMPONENT)
    set(manifest "${bst_build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
  else()
    set(manifest "${bst_build}/install_manifest.txt")
  endif()
  file(TOUCH "${manifest}")
  execute_process(COMMAND chown "--reference=${bst_build}" -- "${manifest}" COMMAND_ERROR_IS_FATAL ANY)
endif()
