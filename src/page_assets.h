#pragma once

// bst-draw's page as written in src/page, embedded when it is built.

#include <string_view>

namespace page {
// The page, with @NAME@ where tree_page.cpp puts the title, the style, the
// session, the drawing for readers without JavaScript, and the script.
extern const std::string_view kHtml;
extern const std::string_view kStyle;
extern const std::string_view kScript;
}  // namespace page
