#pragma once

// bst-draw's pictures of the tree that inserting values one by one into a
// BinaryTree builds: where each node stands, the page that steps through
// the insertions, and the tree after any step alone as an SVG file.
//
// Each node stands in a column of its own, as wide as its value, in the
// order of the in-order listing, and in the row of its depth: no two nodes
// overlap, no edges cross, and the picture reads left to right as the
// listing does. Everything here is linear in the
// number of nodes, but for one sort, and nothing recurses: a chain as long
// as the input is drawn like any other tree.

#include <cstddef>
#include <limits>
#include <optional>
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
  std::size_t place;   // in the in-order listing of the tree laid out, from 0
};

// The tree that inserting `values` in their order builds, as BinaryTree
// would: a value less than or equal to a node's goes to its left. The tree
// after step k is layOut of the first k values.
std::vector<PlacedNode> layOut(std::span<const int> values);

// A line that bst-get-size asked again for.
struct AskedAgain {
  std::size_t before;  // how many values had been accepted when it came
  std::size_t line;    // its line in the input, from 1
  std::string text;    // what was passed over; empty where the input does not hold it
};

// What the page shows: the session as bst-get-size saw it.
struct Session {
  std::string source;  // the input's name
  std::vector<int> values;
  std::vector<AskedAgain> askedAgain;
};

// Appends the page: one self-contained HTML5 file that steps through the
// insertions, opening at step `openAt` (0 is the empty tree).
void appendPage(std::string& page, const Session& session, std::size_t openAt);

enum class Scheme { kLight, kDark };

// Appends the tree of `nodes` as an <svg> element: on a background of its
// own in `ownStyle`'s colours, or, where that is empty, left to the style
// of the page it stands in (whose classes "new" and "path" mark the last
// node and its path when `lit` is set).
void appendSvgElement(std::string& out, std::span<const PlacedNode> nodes, bool lit,
                      std::optional<Scheme> ownStyle);

// Appends the tree of `nodes` (layOut's, of the values up to some step) as
// a standalone SVG file on an opaque background, with the last node and
// its path lit when `lit` is set.
void appendSvgFile(std::string& svg, std::span<const PlacedNode> nodes, bool lit, Scheme scheme);
