// The page of bst-draw: src/page's HTML with the session put in as JSON,
// which the page's script steps through and draws, and the final tree
// drawn here for readers without JavaScript.

#include <cstddef>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "markup.h"
#include "page_assets.h"
#include "tree_drawing.h"

namespace {

using markup::put;
using markup::putEscaped;

// Text as a JSON string that also stays whole inside a <script> element:
// no "<" can close it.
void putJsonString(std::string& out, std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out.push_back('"');
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '"' || byte == '\\') {
      put(out, "\\", std::string_view(&byte, 1));
    } else if (code < 0x20 || byte == '<' || byte == '>' || byte == '&') {
      put(out, "\\u00", std::string_view(&kHex[code >> 4U], 1),
          std::string_view(&kHex[code & 0xFU], 1));
    } else {
      out.push_back(byte);
    }
  }
  out.push_back('"');
}

// The session once: the values in their order, each node's parent (-1 for
// the root), and the lines asked again for.
void putSession(std::string& out, const Session& session, std::span<const PlacedNode> nodes,
                std::size_t openAt) {
  put(out, "{\"source\":");
  putJsonString(out, session.source);
  put(out, ",\"openAt\":", openAt, ",\n\"values\":[");
  for (std::size_t step = 0; step < nodes.size(); ++step) {
    put(out, step == 0 ? "" : ",", nodes[step].value);
  }
  put(out, "],\n\"parents\":[");
  for (std::size_t step = 0; step < nodes.size(); ++step) {
    put(out, step == 0 ? "" : ",");
    if (nodes[step].parent == PlacedNode::kNoParent) {
      put(out, "-1");
    } else {
      put(out, nodes[step].parent);
    }
  }
  put(out, "],\n\"askedAgain\":[");
  bool first = true;
  for (const AskedAgain& asked : session.askedAgain) {
    put(out, first ? "[" : ",[", asked.before, ",", asked.line, ",");
    putJsonString(out, asked.text);
    put(out, "]");
    first = false;
  }
  put(out, "]}");
}

// Beyond these the static picture or report would outweigh the page: a
// reader without JavaScript gets a sentence instead.
constexpr std::size_t kLargestStaticTree = 2000;
constexpr std::size_t kLargestStaticReport = std::size_t{1} << 20U;

// At most the bytes of the report, found without making it: for each node,
// its value (up to 11 bytes) twice, its line's indent, marks and line ends.
// The indent grows with the depth, so a long chain's report runs to
// gigabytes, which must not be made only to be left out.
std::size_t reportBound(std::span<const PlacedNode> nodes) {
  std::size_t bound = 64;
  for (const PlacedNode& node : nodes) {
    bound += node.depth * 10 + 28;
  }
  return bound;
}

// bst-get-size's report of the whole tree, as it prints it: the listing,
// then the tree sideways, right subtree first, each node ten columns a
// level in, marked by the children it has; then the size.
std::string finalReport(std::span<const PlacedNode> nodes) {
  std::vector<std::size_t> inOrder(nodes.size());
  std::vector<unsigned> children(nodes.size());  // 2: a left child, 1: a right one
  for (std::size_t step = 0; step < nodes.size(); ++step) {
    inOrder[nodes[step].place] = step;
    const std::size_t parent = nodes[step].parent;
    if (parent != PlacedNode::kNoParent) {
      children[parent] |= nodes[step].value <= nodes[parent].value ? 2U : 1U;
    }
  }
  constexpr std::string_view kMarks = ":.`<";
  std::string report;
  for (const std::size_t step : inOrder) {
    put(report, nodes[step].value, ", ");
  }
  put(report, "\nPrinting Tree (Geeks) ****************\n");
  for (const std::size_t step : std::views::reverse(inOrder)) {
    const PlacedNode& node = nodes[step];
    const bool root = node.parent == PlacedNode::kNoParent;
    const bool leftChild = !root && node.value <= nodes[node.parent].value;
    report.append("\n").append(root ? 0 : node.depth * 10 - 1, ' ');
    put(report,
        root        ? "<"
        : leftChild ? "\\"
                    : "/",
        node.value, kMarks.substr(children[step], 1), "\n");
  }
  put(report, "Tree size = ", nodes.size(), "\n");
  return report;
}

// The final tree and its report, for a reader without JavaScript.
void putStatic(std::string& out, std::span<const PlacedNode> nodes) {
  if (nodes.empty()) {
    put(out, "<p>The input holds no integer, so the tree is empty.</p>\n");
    return;
  }
  put(out, "<p>Without JavaScript this page shows the final tree only.</p>\n");
  if (nodes.size() <= kLargestStaticTree) {
    appendSvgElement(out, nodes, true, std::nullopt);
  } else {
    put(out, "<p>Its ", nodes.size(), " nodes are too many to draw as one picture.</p>\n");
  }
  if (reportBound(nodes) > kLargestStaticReport) {
    put(out, "<p>Its report is too long to show here.</p>\n");
    return;
  }
  put(out, "<h2>What bst-get-size printed</h2>\n<pre class='report'>");
  putEscaped(out, finalReport(nodes));
  put(out, "</pre>\n");
}

}  // namespace

void appendPage(std::string& page, const Session& session, std::size_t openAt) {
  const std::vector<PlacedNode> nodes = layOut(session.values);
  std::string_view rest = page::kHtml;
  for (std::size_t at = rest.find('@'); at != std::string_view::npos; at = rest.find('@')) {
    const std::size_t end = rest.find('@', at + 1);
    const std::string_view name = rest.substr(at + 1, end - at - 1);
    page.append(rest.substr(0, at));
    rest.remove_prefix(end + 1);
    if (name == "TITLE") {
      putEscaped(page, session.source);
    } else if (name == "STYLE") {
      page.append(page::kStyle);
    } else if (name == "SESSION") {
      putSession(page, session, nodes, openAt);
    } else if (name == "STATIC") {
      putStatic(page, nodes);
    } else if (name == "SCRIPT") {
      page.append(page::kScript);
    }
  }
  page.append(rest);
}
