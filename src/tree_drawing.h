#pragma once

// bst-draw's pictures of the tree that inserting values one by one into a
// BinaryTree builds: where each node stands, the page that steps through
// the insertions, and the final tree alone as an SVG file.
//
// Each node stands at x = its place in the in-order listing and y = its
// depth, so no two nodes overlap, no edges cross, and the picture reads
// left to right as the listing does. Everything here is linear in the
// number of nodes, but for one sort, and nothing recurses: a chain as long
// as the input is drawn like any other tree.

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A node of the tree, found at the index of its step: the n-th value
// inserted is node n - 1.
struct PlacedNode {
  static constexpr std::size_t kNoParent = std::numeric_limits<std::size_t>::max();

  int value;
  std::size_t parent;  // the parent's index, or kNoParent for the root
  std::size_t depth;   // 0 for the root
  std::size_t place;   // in the in-order listing of the final tree, from 0
};

// The tree that inserting `values` in their order builds, as BinaryTree
// would: a value less than or equal to a node's goes to its left.
std::vector<PlacedNode> layOut(std::span<const int> values);

// Appends the page: one self-contained HTML5 file that shows the tree
// after each insertion, opening at the last. `source` names the input in
// its title.
void appendPage(std::string& page, std::string_view source, std::span<const PlacedNode> nodes);

// Appends the final tree alone, as a standalone SVG file.
void appendSvgFile(std::string& svg, std::span<const PlacedNode> nodes);
