# bst_options: the language standard, warnings and sanitizers that every
# target of this project is built with, as one interface target.

add_library(bst_options INTERFACE)
target_compile_features(bst_options INTERFACE cxx_std_20)

target_compile_options(bst_options INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wcast-align
  -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  $<$<CXX_COMPILER_ID:GNU>:-Wmisleading-indentation -Wduplicated-cond
                           -Wduplicated-branches -Wlogical-op -Wuseless-cast>
  $<$<BOOL:${BST_WARNINGS_AS_ERRORS}>:-Werror>)

if(BST_SANITIZE)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(bst_options INTERFACE ${sanitizers})
  target_link_options(bst_options INTERFACE ${sanitizers})
  target_compile_definitions(bst_options INTERFACE BST_SANITIZED)
endif()
