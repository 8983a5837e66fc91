#include "tree_drawing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markup.h"

namespace {

using markup::put;

constexpr std::size_t kNoParent = PlacedNode::kNoParent;

// ---- Where the nodes stand, in pixels -------------------------------------

constexpr std::int64_t kFontSize = 15;
// More than a digit or a minus sign is wide in any monospace font at
// kFontSize (0.6 em in most), so that every value fits its node.
constexpr std::int64_t kCharWidth = 10;
constexpr std::int64_t kPadding = 8;  // either side of the value
constexpr std::int64_t kNodeHeight = 26;
constexpr std::int64_t kBaseline = 5;  // below a node's middle
constexpr std::int64_t kColumnGap = 10;
constexpr std::int64_t kRowPitch = 64;
constexpr std::int64_t kMargin = 10;

std::int64_t textWidth(int value) {
  std::array<char, 16> digits{};
  const char* const end = std::to_chars(digits.begin(), digits.end(), value).ptr;
  return kCharWidth * (end - digits.data());
}

std::vector<std::size_t> stepsInOrder(std::span<const PlacedNode> nodes) {
  std::vector<std::size_t> steps(nodes.size());
  for (std::size_t step = 0; step < nodes.size(); ++step) {
    steps[nodes[step].place] = step;
  }
  return steps;
}

std::int64_t nodeWidth(int value) { return textWidth(value) + 2 * kPadding; }

// Each node's column is as wide as its own node and a gap, and the columns
// stand in the order of the listing: no label overlaps another, and a
// tree of small values stays narrow beside one large value.
class Geometry {
public:
  Geometry(std::span<const PlacedNode> nodes, std::span<const std::size_t> inOrder)
      : middles_(nodes.size()) {
    std::int64_t left = kMargin;
    std::size_t deepest = 0;
    for (const std::size_t step : inOrder) {
      deepest = std::max(deepest, nodes[step].depth);
      const std::int64_t column = nodeWidth(nodes[step].value) + kColumnGap;
      middles_[step] = left + column / 2;
      left += column;
    }
    width_ = left + kMargin;
    height_ = 2 * kMargin + kNodeHeight + static_cast<std::int64_t>(deepest) * kRowPitch;
  }

  [[nodiscard]] std::int64_t width() const { return width_; }
  [[nodiscard]] std::int64_t height() const { return height_; }
  [[nodiscard]] std::int64_t middle(std::size_t step) const { return middles_[step]; }
  [[nodiscard]] static std::int64_t top(const PlacedNode& node) {
    return kMargin + static_cast<std::int64_t>(node.depth) * kRowPitch;
  }

private:
  std::vector<std::int64_t> middles_;  // by step
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
};

// ---- The drawing -----------------------------------------------------------

// The look of the SVG file, on a background of its own; on the page, the
// page's style draws it, in the scheme that the reader's browser asks for.
constexpr std::string_view kLightStyle =
    "rect.paper{fill:#fff}line{stroke:#59636e;stroke-width:1.5}"
    "rect{fill:#fff;stroke:#1f2328;stroke-width:1.5}text{fill:#1f2328}"
    ".path rect{stroke:#9a4d00;stroke-width:3}.new rect{fill:#9a4d00;stroke:#1f2328;stroke-width:3}"
    ".new text{fill:#fff;font-weight:bold}.path line,.new line{stroke:#9a4d00;stroke-width:4}";
constexpr std::string_view kDarkStyle =
    "rect.paper{fill:#0d1117}line{stroke:#9198a1;stroke-width:1.5}"
    "rect{fill:#0d1117;stroke:#e6edf3;stroke-width:1.5}text{fill:#e6edf3}"
    ".path rect{stroke:#f0b429;stroke-width:3}.new rect{fill:#f0b429;stroke:#e6edf3;stroke-width:3}"
    ".new text{fill:#0d1117;font-weight:bold}.path line,.new line{stroke:#f0b429;stroke-width:4}";

// How a node is marked: the last one inserted as new, and those on its
// path from the root.
std::vector<std::string_view> lastStepMarks(std::span<const PlacedNode> nodes) {
  std::vector<std::string_view> marks(nodes.size());
  if (!nodes.empty()) {
    marks.back() = "new";
    for (std::size_t up = nodes.back().parent; up != kNoParent; up = nodes[up].parent) {
      marks[up] = "path";
    }
  }
  return marks;
}

// One node with the edge from its parent: a group, drawn once, in the
// order of the listing.
void putNode(std::string& out, std::span<const PlacedNode> nodes, std::size_t step,
             const Geometry& geometry, std::string_view mark) {
  const PlacedNode& node = nodes[step];
  const std::int64_t middle = geometry.middle(step);
  const std::int64_t top = Geometry::top(node);
  put(out, "<g");
  if (!mark.empty()) {
    put(out, " class='", mark, "'");
  }
  put(out, ">");
  if (node.parent != kNoParent) {
    const PlacedNode& parent = nodes[node.parent];
    put(out, "<line x1='", geometry.middle(node.parent), "' y1='",
        Geometry::top(parent) + kNodeHeight, "' x2='", middle, "' y2='", top, "'/>");
  }
  const std::int64_t width = nodeWidth(node.value);
  put(out, "<rect x='", middle - width / 2, "' y='", top, "' width='", width, "' height='",
      kNodeHeight, "' rx='", mark == "new" ? kNodeHeight / 2 : 6, "'/><text x='", middle, "' y='",
      top + kNodeHeight / 2 + kBaseline, "'>", node.value, "</text></g>\n");
}

void putSvgStart(std::string& out, std::int64_t width, std::int64_t height, std::string_view title,
                 std::optional<Scheme> ownStyle) {
  put(out, "<svg xmlns='http://www.w3.org/2000/svg' width='", width, "' height='", height,
      "' viewBox='0 0 ", width, " ", height, "' font-family='monospace' font-size='", kFontSize,
      "' text-anchor='middle' role='img'>\n<title>", title, "</title>\n");
  if (ownStyle) {
    put(out, "<style>", *ownStyle == Scheme::kDark ? kDarkStyle : kLightStyle,
        "</style>\n<rect class='paper' width='100%' height='100%'/>\n");
  }
}

}  // namespace

void appendSvgElement(std::string& out, std::span<const PlacedNode> nodes, bool lit,
                      std::optional<Scheme> ownStyle) {
  if (nodes.empty()) {
    putSvgStart(out, 160, 46, "An empty binary search tree", ownStyle);
    put(out, "<text x='80' y='28'>Empty tree</text>\n</svg>\n");
    return;
  }
  const std::vector<std::size_t> inOrder = stepsInOrder(nodes);
  const Geometry geometry(nodes, inOrder);
  std::string title;
  put(title, "A binary search tree of ", nodes.size(), nodes.size() == 1 ? " node" : " nodes");
  putSvgStart(out, geometry.width(), geometry.height(), title, ownStyle);
  const std::vector<std::string_view> marks =
      lit ? lastStepMarks(nodes) : std::vector<std::string_view>(nodes.size());
  for (const std::size_t step : inOrder) {
    putNode(out, nodes, step, geometry, marks[step]);
  }
  put(out, "</svg>\n");
}

std::vector<PlacedNode> layOut(std::span<const int> values) {
  // The listing: by value, and among equal values the later first, since
  // each goes to the left of those inserted before it.
  std::vector<std::size_t> inOrder(values.size());
  std::iota(inOrder.begin(), inOrder.end(), std::size_t{0});
  std::ranges::sort(inOrder, [values](std::size_t a, std::size_t b) {
    return values[a] < values[b] || (values[a] == values[b] && a > b);
  });
  // A node is inserted before every node below it, so the tree is the one
  // with that listing in which each node's step is smaller than its
  // children's. It is built along the listing: the stack holds the right
  // edge of the tree so far, whose steps grow downwards. Each new node
  // takes over the part of that edge inserted after it as its left subtree
  // and hangs to the right of the rest.
  std::vector<PlacedNode> nodes(values.size(), PlacedNode{0, kNoParent, 0, 0});
  std::vector<std::size_t> rightEdge;
  for (std::size_t place = 0; place < inOrder.size(); ++place) {
    const std::size_t step = inOrder[place];
    nodes[step].value = values[step];
    nodes[step].place = place;
    std::size_t below = kNoParent;
    for (; !rightEdge.empty() && rightEdge.back() > step; rightEdge.pop_back()) {
      below = rightEdge.back();
    }
    if (below != kNoParent) {
      nodes[below].parent = step;
    }
    if (!rightEdge.empty()) {
      nodes[step].parent = rightEdge.back();
    }
    rightEdge.push_back(step);
  }
  // Parents come before their children, so one pass finds every depth.
  for (PlacedNode& node : nodes) {
    if (node.parent != kNoParent) {
      node.depth = nodes[node.parent].depth + 1;
    }
  }
  return nodes;
}

void appendSvgFile(std::string& svg, std::span<const PlacedNode> nodes, bool lit, Scheme scheme) {
  put(svg, "<?xml version='1.0' encoding='UTF-8'?>\n");
  appendSvgElement(svg, nodes, lit, scheme);
}
