#include "tree_drawing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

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

// Every column is as wide as the widest node needs, so that x stays the
// place in the listing.
class Geometry {
public:
  explicit Geometry(std::span<const PlacedNode> nodes) {
    std::int64_t widest = 0;
    std::size_t deepest = 0;
    for (const PlacedNode& node : nodes) {
      widest = std::max(widest, textWidth(node.value));
      deepest = std::max(deepest, node.depth);
    }
    column_ = widest + 2 * kPadding + kColumnGap;
    width_ = 2 * kMargin + static_cast<std::int64_t>(nodes.size()) * column_;
    height_ = 2 * kMargin + kNodeHeight + static_cast<std::int64_t>(deepest) * kRowPitch;
  }

  [[nodiscard]] std::int64_t width() const { return width_; }
  [[nodiscard]] std::int64_t height() const { return height_; }
  [[nodiscard]] std::int64_t middle(const PlacedNode& node) const {
    return kMargin + static_cast<std::int64_t>(node.place) * column_ + column_ / 2;
  }
  [[nodiscard]] static std::int64_t top(const PlacedNode& node) {
    return kMargin + static_cast<std::int64_t>(node.depth) * kRowPitch;
  }

private:
  std::int64_t column_ = 0;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
};

// ---- Writing text ----------------------------------------------------------

void putOne(std::string& out, std::string_view text) { out.append(text); }

void putOne(std::string& out, std::integral auto number) {
  std::array<char, 24> digits{};
  out.append(digits.data(), std::to_chars(digits.begin(), digits.end(), number).ptr);
}

// Appends each part: text, or an integer in decimal.
template <typename... Parts>
void put(std::string& out, const Parts&... parts) {
  (putOne(out, parts), ...);
}

// Text from outside (the input's name) as HTML and XML read it literally.
void putEscaped(std::string& out, std::string_view text) {
  constexpr std::array<std::pair<char, std::string_view>, 5> kEntities{
      {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}}};
  for (const char byte : text) {
    const auto* const entity =
        std::ranges::find(kEntities, byte, &std::pair<char, std::string_view>::first);
    if (entity != kEntities.end()) {
      out.append(entity->second);
    } else {
      out.push_back(byte);
    }
  }
}

// ---- The drawing -----------------------------------------------------------

// The look of the SVG file; the page has its own, with a dark scheme and
// the lit path.
constexpr std::string_view kSvgStyle =
    "line{stroke:#59636e;stroke-width:1.5}"
    "rect{fill:#fff;stroke:#1f2328;stroke-width:1.5}"
    "text{fill:#1f2328}";

std::vector<std::size_t> stepsInOrder(std::span<const PlacedNode> nodes) {
  std::vector<std::size_t> steps(nodes.size());
  for (std::size_t step = 0; step < nodes.size(); ++step) {
    steps[nodes[step].place] = step;
  }
  return steps;
}

// How the page marks a node at its last step: the new one, and those on
// its path from the root.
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
// order of the listing. On the page it carries its step (id "sN") and its
// parent's step ("data-up"), from which the page shows each step.
void putNode(std::string& out, std::span<const PlacedNode> nodes, std::size_t step,
             const Geometry& geometry, std::string_view mark, bool onPage) {
  const PlacedNode& node = nodes[step];
  const std::int64_t middle = geometry.middle(node);
  const std::int64_t top = Geometry::top(node);
  put(out, "<g");
  if (onPage) {
    put(out, " id='s", step + 1, "'");
    if (node.parent != kNoParent) {
      put(out, " data-up='", node.parent + 1, "'");
    }
    if (!mark.empty()) {
      put(out, " class='", mark, "'");
    }
  }
  put(out, ">");
  if (node.parent != kNoParent) {
    const PlacedNode& parent = nodes[node.parent];
    put(out, "<line x1='", geometry.middle(parent), "' y1='", Geometry::top(parent) + kNodeHeight,
        "' x2='", middle, "' y2='", top, "'/>");
  }
  const std::int64_t width = textWidth(node.value) + 2 * kPadding;
  put(out, "<rect x='", middle - width / 2, "' y='", top, "' width='", width, "' height='",
      kNodeHeight, "' rx='6'/><text x='", middle, "' y='", top + kNodeHeight / 2 + kBaseline, "'>",
      node.value, "</text></g>\n");
}

void putSvgStart(std::string& out, std::int64_t width, std::int64_t height, std::string_view title,
                 bool onPage) {
  put(out, "<svg xmlns='http://www.w3.org/2000/svg' width='", width, "' height='", height,
      "' viewBox='0 0 ", width, " ", height, "' font-family='monospace' font-size='", kFontSize,
      "' text-anchor='middle'>\n<title>", title, "</title>\n");
  if (!onPage) {
    put(out, "<style>", kSvgStyle, "</style>\n");
  }
}

void putSvg(std::string& out, std::span<const PlacedNode> nodes, bool onPage) {
  if (nodes.empty()) {
    putSvgStart(out, 160, 46, "An empty binary search tree", onPage);
    put(out, "<text x='80' y='28'>Empty tree</text>\n</svg>\n");
    return;
  }
  const Geometry geometry(nodes);
  std::string title;
  put(title, "A binary search tree of ", nodes.size(), nodes.size() == 1 ? " node" : " nodes");
  putSvgStart(out, geometry.width(), geometry.height(), title, onPage);
  const std::vector<std::string_view> marks =
      onPage ? lastStepMarks(nodes) : std::vector<std::string_view>(nodes.size());
  for (const std::size_t step : stepsInOrder(nodes)) {
    putNode(out, nodes, step, geometry, marks[step], onPage);
  }
  put(out, "</svg>\n");
}

// ---- The page --------------------------------------------------------------

constexpr std::string_view kPageStyle = R"(
:root{color-scheme:light dark;--ink:#1f2328;--paper:#fff;--edge:#59636e;
 --path:#fff1b8;--new:#ffc53d;--lit-edge:#b35900}
@media (prefers-color-scheme:dark){:root{--ink:#e6edf3;--paper:#0d1117;--edge:#9198a1;
 --path:#4d3800;--new:#9e6a03;--lit-edge:#f0b429}}
body{margin:1.5rem;font-family:system-ui,sans-serif;color:var(--ink);background:var(--paper)}
#steps{display:flex;gap:.75rem;align-items:center;flex-wrap:wrap}
#steps[hidden]{display:none}
#step{flex:1;min-width:12rem;max-width:40rem}
button{font:inherit;padding:.3rem .8rem}
.drawing{overflow-x:auto;margin:1rem 0}
svg rect{fill:var(--paper);stroke:var(--ink);stroke-width:1.5}
svg line{stroke:var(--edge);stroke-width:1.5}
svg text{fill:var(--ink)}
svg .path rect{fill:var(--path);stroke-width:3}
svg .new rect{fill:var(--new);stroke-width:3}
svg .path line,svg .new line{stroke:var(--lit-edge);stroke-width:4}
svg .later{display:none}
pre{white-space:pre-wrap;overflow-wrap:anywhere;font-size:1rem}
@media print{:root{--ink:#000;--paper:#fff;--edge:#444;--path:#fff1b8;--new:#ffc53d;
 --lit-edge:#b35900}#steps{display:none}.drawing{overflow:visible}
 svg{max-width:100%;height:auto}*{print-color-adjust:exact}}
)";

// Steps with the slider, the buttons and the arrow keys. Each step shows
// the nodes inserted up to it and hides the rest, which stand where they
// stand in the final tree, so nothing moves; only the nodes that change
// are touched.
constexpr std::string_view kScript = R"(
"use strict";
(() => {
  const slider = document.getElementById("step");
  const status = document.getElementById("status");
  const report = document.getElementById("report");
  const inOrder = Array.from(document.querySelectorAll(".drawing g[id]"));
  const steps = inOrder.map((node) => Number(node.id.slice(1)));
  const byStep = [];
  inOrder.forEach((node, place) => { byStep[steps[place]] = node; });
  let shown = inOrder.length;

  function light(step, on) {
    byStep[step].classList.toggle("new", on);
    for (let up = byStep[step].dataset.up; up; up = byStep[up].dataset.up) {
      byStep[up].classList.toggle("path", on);
    }
  }

  // Hidden from assistive technology too: Chromium reads the text of an
  // SVG group that is not displayed.
  function insert(step, inserted) {
    byStep[step].classList.toggle("later", !inserted);
    if (inserted) byStep[step].removeAttribute("aria-hidden");
    else byStep[step].setAttribute("aria-hidden", "true");
  }

  function show(step) {
    step = Math.min(Math.max(step, 1), inOrder.length);
    light(shown, false);
    for (let k = step + 1; k <= shown; k++) insert(k, false);
    for (let k = shown + 1; k <= step; k++) insert(k, true);
    shown = step;
    light(shown, true);
    slider.value = step;
    let listing = "";
    inOrder.forEach((node, place) => {
      if (steps[place] <= step) listing += node.textContent + ", ";
    });
    report.textContent = listing + "\nTree size = " + step;
    status.textContent = "Step " + step + " of " + inOrder.length + ": " +
      byStep[step].textContent + " inserted.";
  }

  slider.addEventListener("input", () => show(Number(slider.value)));
  document.getElementById("previous").addEventListener("click", () => show(shown - 1));
  document.getElementById("next").addEventListener("click", () => show(shown + 1));
  document.addEventListener("keydown", (event) => {
    const by = { ArrowLeft: -1, ArrowRight: 1 }[event.key];
    if (by && event.target !== slider && !event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      show(shown + by);
    }
  });
  document.getElementById("steps").hidden = false;
})();
)";

void putListing(std::string& out, std::span<const PlacedNode> nodes) {
  for (const std::size_t step : stepsInOrder(nodes)) {
    put(out, nodes[step].value, ", ");
  }
}

void putSteps(std::string& out, std::span<const PlacedNode> nodes) {
  const std::size_t count = nodes.size();
  put(out,
      "<div id='steps' hidden>\n"
      "<button type='button' id='previous' aria-keyshortcuts='ArrowLeft'>"
      "&#9664; Previous</button>\n"
      "<input type='range' id='step' min='1' max='",
      count, "' value='", count,
      "' aria-label='Step'>\n"
      "<button type='button' id='next' aria-keyshortcuts='ArrowRight'>"
      "Next &#9654;</button>\n</div>\n"
      "<p id='status' aria-live='polite'>Step ",
      count, " of ", count, ": ", nodes.back().value, " inserted.</p>\n");
}

}  // namespace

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

void appendPage(std::string& page, std::string_view source, std::span<const PlacedNode> nodes) {
  put(page,
      "<!DOCTYPE html>\n<html lang='en'>\n<head>\n<meta charset='utf-8'>\n"
      "<meta name='viewport' content='width=device-width, initial-scale=1'>\n"
      "<title>Binary search tree: ");
  putEscaped(page, source);
  put(page, "</title>\n<style>", kPageStyle,
      "</style>\n</head>\n<body>\n<h1>Binary search tree</h1>\n");
  put(page, "<p>Grown from <cite>");
  putEscaped(page, source);
  if (nodes.empty()) {
    put(page,
        "</cite>.</p>\n<p id='status'>The tree is empty: the input holds no integer.</p>\n"
        "</body>\n</html>\n");
    return;
  }
  put(page, "</cite>, one value at a time: ", nodes.size(),
      nodes.size() == 1 ? " value" : " values", ".</p>\n");
  putSteps(page, nodes);
  put(page, "<div class='drawing'>\n");
  putSvg(page, nodes, true);
  put(page, "</div>\n<h2>The report of bst-get-size</h2>\n<pre id='report'>");
  putListing(page, nodes);
  put(page, "\nTree size = ", nodes.size(), "</pre>\n<script>", kScript,
      "</script>\n</body>\n</html>\n");
}

void appendSvgFile(std::string& svg, std::span<const PlacedNode> nodes) {
  put(svg, "<?xml version='1.0' encoding='UTF-8'?>\n");
  putSvg(svg, nodes, false);
}
