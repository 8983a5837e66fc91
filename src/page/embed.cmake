# Writes OUT, a C++ file that holds page.html, page.css and page.js of this
# folder as string views, so that bst-draw carries its page whole while the
# page stays three files that read, diff and lint as what they are.
# Run by the build: cmake -DOUT=file.cpp -P embed.cmake
set(text "// Made from src/page by embed.cmake when bst-draw is built.\n")
string(APPEND text "#include \"page_assets.h\"\n")
foreach(part Html:page.html Style:page.css Script:page.js)
  string(REPLACE ":" ";" part "${part}")
  list(GET part 0 name)
  list(GET part 1 file)
  file(READ "${CMAKE_CURRENT_LIST_DIR}/${file}" content)
  string(FIND "${content}" ")page\"" end)
  if(NOT end EQUAL -1)
    message(FATAL_ERROR "${file} holds )page\", which would end its string early")
  endif()
  string(APPEND text "const std::string_view page::k${name} = R\"page(${content})page\";\n")
endforeach()
file(WRITE "${OUT}" "${text}")
