#include "binary_tree.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <iostream>
#include <vector>

namespace {

// Calls visit(node) once for every node below and including root, in no
// particular order. visit may delete the node it is given: its children
// have been taken by then.
template <typename Visit>
void forEachNode(Node* root, Visit visit) {
  std::vector<Node*> todo{root};
  while (!todo.empty()) {
    Node* node = todo.back();
    todo.pop_back();
    if (node->left != nullptr) {
      todo.push_back(node->left);
    }
    if (node->right != nullptr) {
      todo.push_back(node->right);
    }
    visit(node);
  }
}

// The printers' output is the program's whole cost, so they format numbers
// with to_chars and pad from a run of spaces, and they put text straight
// into std::cout's buffer: the stream itself would check its state on
// every call, which costs more than the copying. Every flush still goes
// through std::cout, whose state records a failed write.

std::streambuf& stdoutBuffer() { return *std::cout.rdbuf(); }

void endLineAndFlush() {
  stdoutBuffer().sputc('\n');
  std::cout.flush();
}

constexpr std::size_t kSpaceRunLength = 1024;
constexpr auto kSpaceRun = [] {
  std::array<char, kSpaceRunLength> run{};
  run.fill(' ');
  return run;
}();

void writeSpaces(std::streambuf& out, int count) {
  for (auto left = static_cast<std::size_t>(std::max(count, 0)); left > 0;) {
    const std::size_t chunk = std::min(left, kSpaceRunLength);
    out.sputn(kSpaceRun.data(), static_cast<std::streamsize>(chunk));
    left -= chunk;
  }
}

// Room for a sign, ten digits and the text around one value.
using LineBuffer = std::array<char, 16>;

char* formatValue(char* first, LineBuffer& line, int value) {
  return std::to_chars(first, line.data() + line.size(), value).ptr;
}

void writeLine(std::streambuf& out, const LineBuffer& line, const char* end) {
  out.sputn(line.data(), end - line.data());
}

void writeListItem(std::streambuf& out, int value) {
  LineBuffer line;
  char* end = formatValue(line.data(), line, value);
  *end++ = ',';
  *end++ = ' ';
  writeLine(out, line, end);
}

// Tells which children a node has, right after its value in the diagram.
char childMarker(const Node& node) {
  const bool hasLeft = node.left != nullptr;
  const bool hasRight = node.right != nullptr;
  if (hasLeft && hasRight) {
    return '<';
  }
  if (hasLeft) {
    return '`';
  }
  return hasRight ? '.' : ':';
}

// The prefix right-aligned in a field `space` wide, then the value and the
// child marker.
void writeNodeLine(std::streambuf& out, int space, char prefix, const Node& node) {
  writeSpaces(out, space - 1);
  LineBuffer line;
  char* end = line.data();
  *end++ = prefix;
  end = formatValue(end, line, node.value);
  *end++ = childMarker(node);
  *end++ = '\n';
  writeLine(out, line, end);
}

}  // namespace

Node::Node(int i) : value(i) {}

BinaryTree::~BinaryTree() {
  if (head != nullptr) {
    forEachNode(head, [](Node* node) { delete node; });
  }
}

void BinaryTree::insert(int i, Node* start) {
  if (start == nullptr) {
    if (head == nullptr) {
      head = new Node(i);
      ++currentSize;
      return;
    }
    start = head;
  }
  for (;;) {
    Node*& child = i <= start->value ? start->left : start->right;
    if (child == nullptr) {
      child = new Node(i);
      ++currentSize;
      return;
    }
    start = child;
  }
}

int BinaryTree::get_size(Node* start) {
  if (start == nullptr) {
    start = head;
  }
  int size = 0;
  if (start != nullptr) {
    forEachNode(start, [&size](const Node*) { ++size; });
  }
  return size;
}

void BinaryTree::printTree(Node* start) {
  if (start == nullptr) {
    start = head;
  }
  if (start == nullptr) {
    std::cout << "Empty tree" << std::endl;
    return;
  }
  // In order: every node waits on the stack while its left subtree is listed.
  std::streambuf& out = stdoutBuffer();
  std::vector<Node*> waiting;
  for (Node* node = start; node != nullptr || !waiting.empty();) {
    for (; node != nullptr; node = node->left) {
      waiting.push_back(node);
    }
    node = waiting.back();
    waiting.pop_back();
    writeListItem(out, node->value);
    node = node->right;
  }
}

void BinaryTree::printTreeGeeks(int count, int space, char prefix, Node* start) {
  if (start == nullptr) {
    start = head;
  }
  if (start == nullptr) {
    std::cout << "\nPrinting Tree (Geeks): Empty tree" << std::endl;
    return;
  }
  // Reverse in order, as a recursion would draw it: entering a subtree
  // writes the header when its indentation is 0 and walks down its right
  // side; each node is drawn when it leaves the stack, and then its left
  // subtree is entered.
  struct Entered {
    Node* node;
    int space;
    char prefix;
  };
  std::vector<Entered> entered;
  const auto enter = [&](Node* node, int nodeSpace, char nodePrefix) {
    for (; node != nullptr; node = node->right, nodeSpace += count, nodePrefix = '/') {
      if (nodeSpace == 0) {
        std::cout << "\nPrinting Tree (Geeks) ****************" << std::endl;
      }
      entered.push_back({node, nodeSpace, nodePrefix});
    }
  };
  enter(start, space, prefix);
  while (!entered.empty()) {
    const Entered drawn = entered.back();
    entered.pop_back();
    endLineAndFlush();
    writeNodeLine(stdoutBuffer(), drawn.space, drawn.prefix, *drawn.node);
    enter(drawn.node->left, drawn.space + count, '\\');
  }
}
