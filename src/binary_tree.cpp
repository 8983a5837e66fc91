#include "binary_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The printers' output is the program's whole cost. They collect their
// text in a block of their own and hand it to standard output's buffer a
// block at a time, and at each flush point: one sputn for many values,
// where the stream would check its state on every insertion. They see the
// buffer only as a std::streambuf, and record a failure in std::cout's
// state as the stream itself would.
class StdoutText {
public:
  StdoutText() : out_(*std::cout.rdbuf()) {}
  ~StdoutText() { handOver(); }
  StdoutText(const StdoutText&) = delete;
  StdoutText& operator=(const StdoutText&) = delete;

  // Room for `count` more bytes (at most a block), to be written from the
  // pointer returned; commit() takes them. Writing through a local pointer
  // lets the compiler keep it in a register.
  char* reserve(std::size_t count) {
    if (static_cast<std::size_t>(block_.end() - end_) < count) {
      handOver();
    }
    return end_;
  }

  void commit(char* end) { end_ = end; }

  // Not std::ranges::copy: libstdc++ 12's copies from const char to char
  // byte by byte (its memmove test has its arguments swapped).
  void put(std::string_view text) {
    commit(std::copy_n(text.data(), text.size(), reserve(text.size())));
  }

  // A short run of spaces is filled into the block; a long one is handed
  // over straight from a run of spaces, so that wide lines are copied once.
  void putSpaces(int count) {
    auto left = static_cast<std::size_t>(std::max(count, 0));
    if (left <= kShortRun) {
      commit(std::fill_n(reserve(left), left, ' '));
      return;
    }
    handOver();
    for (std::size_t run = 0; left > 0; left -= run) {
      run = std::min(left, kSpaces.size());
      send(kSpaces.data(), run);
    }
  }

  // A line feed, and everything so far goes to the system. The line feed
  // goes straight into the stream's buffer, after the block: copying the
  // block right after a byte was stored into it would make the processor
  // wait for that store.
  void endLineAndFlush() {
    handOver();
    if (std::streambuf::traits_type::eq_int_type(out_.sputc('\n'),
                                                 std::streambuf::traits_type::eof()) ||
        out_.pubsync() == -1) {
      std::cout.setstate(std::ios_base::badbit);
    }
  }

private:
  static constexpr std::size_t kBlockSize = 4096;
  static constexpr std::size_t kShortRun = 256;
  static constexpr auto kSpaces = [] {
    std::array<char, kBlockSize> spaces{};
    spaces.fill(' ');
    return spaces;
  }();

  void handOver() {
    send(block_.data(), static_cast<std::size_t>(end_ - block_.data()));
    end_ = block_.data();
  }

  void send(const char* text, std::size_t count) {
    const auto size = static_cast<std::streamsize>(count);
    if (size > 0 && out_.sputn(text, size) != size) {
      std::cout.setstate(std::ios_base::badbit);
    }
  }

  std::streambuf& out_;
  std::array<char, kBlockSize> block_;
  char* end_ = block_.data();
};

// "-2147483648"
constexpr std::size_t kLongestValue = 11;

// Values are written by hand rather than with std::to_chars, which counts
// the digits with a chain of comparisons: formatting with std::to_chars
// took half of the printers' instructions, and formatting here takes about
// a quarter fewer instructions than std::to_chars does.

// The digits of every value: "00", "01", ..., "99".
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

constexpr std::array<unsigned, 10> kPowersOfTen{1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};

// The number of decimal digits, from the bit width: log10(2) is about
// 1233 / 4096.
unsigned decimalLength(unsigned magnitude) {
  const auto width = static_cast<unsigned>(32 - std::countl_zero(magnitude | 1U));
  const unsigned atLeast = (width * 1233U) >> 12U;
  return atLeast + ((magnitude | 1U) >= kPowersOfTen[atLeast] ? 1U : 0U);
}

void putDigitPair(char* to, std::size_t pair) {
  to[0] = kDigitPairs[2 * pair];
  to[1] = kDigitPairs[2 * pair + 1];
}

// Writes the value in decimal, two digits at a time from the back. Inline,
// so that the compiler keeps it in both printers' loops.
inline char* formatValue(char* first, int value) {
  const auto bits = static_cast<unsigned>(value);
  unsigned magnitude = value < 0 ? 0U - bits : bits;
  if (value < 0) {
    *first++ = '-';
  }
  char* const end = first + decimalLength(magnitude);
  char* digits = end;
  for (; magnitude >= 100; magnitude /= 100) {
    digits -= 2;
    putDigitPair(digits, magnitude % 100);
  }
  if (magnitude >= 10) {
    putDigitPair(first, magnitude);
  } else {
    *first = static_cast<char>('0' + magnitude);
  }
  return end;
}

void putListItem(StdoutText& text, int value) {
  char* end = formatValue(text.reserve(kLongestValue + 2), value);
  *end++ = ',';
  *end++ = ' ';
  text.commit(end);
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
void putNodeLine(StdoutText& text, int space, char prefix, const Node& node) {
  text.putSpaces(space - 1);
  char* end = text.reserve(kLongestValue + 3);
  *end++ = prefix;
  end = formatValue(end, node.value);
  *end++ = childMarker(node);
  *end++ = '\n';
  text.commit(end);
}

}  // namespace

Node::Node(int i) : value(i) {}

// Rotates the left child up until the node on top has none, then frees
// that node and goes on with its right subtree: every node is freed, and
// nothing is kept on a stack.
BinaryTree::~BinaryTree() {
  Node* node = head;
  while (node != nullptr) {
    if (Node* const left = node->left; left != nullptr) {
      node->left = left->right;
      left->right = node;
      node = left;
    } else {
      Node* const right = node->right;
      delete node;
      node = right;
    }
  }
}

void BinaryTree::insert(int i, Node* start) {
  if (start == nullptr) {
    start = head;
  }
  // Where the node goes, and at which level, before anything changes.
  Node** link = &head;
  std::size_t level = 1;
  for (Node* node = start; node != nullptr; node = *link, ++level) {
    link = i <= node->value ? &node->left : &node->right;
  }
  // Room on the stack for the new level, doubled at a time, so that a
  // chain as long as the input moves the stack only now and then.
  if (waiting.capacity() < level) {
    waiting.reserve(std::max(level, 2 * waiting.capacity()));
  }
  *link = new Node(i);
  ++currentSize;
}

// In order: every node waits on the stack while its left subtree is walked.
template <typename Visit>
void BinaryTree::forEachInOrder(Node* start, Visit visit) {
  std::vector<Waiting> stack = std::move(waiting);
  for (Node* node = start; node != nullptr || !stack.empty();) {
    for (; node != nullptr; node = node->left) {
      stack.push_back({node, 0, '\0'});
    }
    node = stack.back().node;
    stack.pop_back();
    visit(*node);
    node = node->right;
  }
  waiting = std::move(stack);
}

int BinaryTree::get_size(Node* start) {
  if (start == nullptr) {
    start = head;
  }
  int size = 0;
  forEachInOrder(start, [&size](const Node& /*node*/) { ++size; });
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
  StdoutText text;
  forEachInOrder(start, [&text](const Node& node) { putListItem(text, node.value); });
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
  StdoutText text;
  std::vector<Waiting> stack = std::move(waiting);
  const auto enter = [&](Node* node, int nodeSpace, char nodePrefix) {
    for (; node != nullptr; node = node->right, nodeSpace += count, nodePrefix = '/') {
      if (nodeSpace == 0) {
        text.put("\nPrinting Tree (Geeks) ****************");
        text.endLineAndFlush();
      }
      stack.push_back({node, nodeSpace, nodePrefix});
    }
  };
  enter(start, space, prefix);
  while (!stack.empty()) {
    const Waiting drawn = stack.back();
    stack.pop_back();
    text.endLineAndFlush();
    putNodeLine(text, drawn.space, drawn.prefix, *drawn.node);
    enter(drawn.node->left, drawn.space + count, '\\');
  }
  waiting = std::move(stack);
}
