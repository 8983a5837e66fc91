# bst_options: the language standard, warnings, hardening and sanitizers
# that every target of this project is built with, as one interface target.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)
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

# Hardening as Debian's (doc/packaging.md), in every build; a flag that the
# compiler or processor lacks is left out. Fortification needs optimization.
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "BST_CXX_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    target_compile_options(bst_options INTERFACE ${flag})
  endif()
endforeach()
target_compile_options(bst_options INTERFACE
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
target_link_options(bst_options INTERFACE LINKER:-z,relro LINKER:-z,now)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(BST_SANITIZE)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(bst_options INTERFACE ${sanitizers})
  target_link_options(bst_options INTERFACE ${sanitizers})
  target_compile_definitions(bst_options INTERFACE BST_SANITIZED)
endif()
