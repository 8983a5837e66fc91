#pragma once

// bst-get-size's own words: written by its console loop, and recognised by
// bst-draw where it is given that output to read back.

#include <string_view>

namespace words {

// The banner's three lines.
inline constexpr std::string_view kTitle = "Binary Tree - GET SIZE (Solution)";
inline constexpr std::string_view kInsertHint =
    "Enter any positive number to insert it (then hit return) ";
inline constexpr std::string_view kSizeHint =
    "Node the size of each iteration printed after the tree";
// An empty line, then the prompt, its line left open for the answer.
inline constexpr std::string_view kPrompt = "\nEnter an integer value: ";
// For a line passed over, its line left open too.
inline constexpr std::string_view kRetry = "That's not an integer - please try again: ";
// The report's last line, before the size.
inline constexpr std::string_view kSize = "Tree size = ";

}  // namespace words
