#include "binary_tree.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "failing_new.h"

namespace {

// Collects what the printers write to std::cout while it lives. Past a
// limit that no test comes near it throws, so that a fault which makes a
// printer pad without end fails its test at once instead of filling the
// machine's memory first.
class CapturedStdout : public std::streambuf {
public:
  CapturedStdout() : saved_(std::cout.rdbuf(this)) {}
  ~CapturedStdout() override { std::cout.rdbuf(saved_); }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  [[nodiscard]] std::string text() const { return text_; }

protected:
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      const char c = traits_type::to_char_type(ch);
      xsputn(&c, 1);
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    constexpr std::size_t kLimit = std::size_t{64} << 20U;
    if (text_.size() + static_cast<std::size_t>(count) > kLimit) {
      throw std::length_error("a printer wrote more than 64 MiB");
    }
    text_.append(text, static_cast<std::size_t>(count));
    return count;
  }

private:
  std::string text_;
  std::streambuf* saved_;
};

BinaryTree& insertAll(BinaryTree& tree, const std::vector<int>& values) {
  for (const int value : values) {
    tree.insert(value, nullptr);
  }
  return tree;
}

std::string listing(BinaryTree& tree) {
  const CapturedStdout out;
  tree.printTree(nullptr);
  return out.text();
}

std::string diagram(BinaryTree& tree, int count = 10, int space = 0) {
  const CapturedStdout out;
  tree.printTreeGeeks(count, space, '<', nullptr);
  return out.text();
}

// The diagram's header, made where it is used: a std::string made before
// main could throw where nothing catches it.
std::string header() { return "\nPrinting Tree (Geeks) ****************\n"; }

// A node line of the diagram as drawn with the indentation step of 10:
// `drawn` is the prefix, the value and the child marker.
std::string nodeLine(int depth, const std::string& drawn) {
  return std::string(depth == 0 ? 0 : static_cast<std::size_t>(10 * depth - 1), ' ') + drawn;
}

// The node lines of the whole diagram, top to bottom, without the header
// and the empty lines between them.
std::vector<std::string> nodeLines(BinaryTree& tree) {
  std::istringstream lines(diagram(tree));
  std::vector<std::string> drawn;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.find("Printing Tree") == std::string::npos) {
      drawn.push_back(line);
    }
  }
  return drawn;
}

struct ShapeCase {
  const char* name;
  std::vector<int> inserted;
  std::vector<std::string> nodeLines;
};

void PrintTo(const ShapeCase& shape, std::ostream* out) { *out << shape.name; }

class TreeShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(TreeShape, FollowsTheOrderOfInsertion) {
  const ShapeCase& shape = GetParam();
  BinaryTree tree;
  insertAll(tree, shape.inserted);
  EXPECT_EQ(nodeLines(tree), shape.nodeLines);
  EXPECT_EQ(tree.get_size(nullptr), static_cast<int>(shape.inserted.size()));
}

INSTANTIATE_TEST_SUITE_P(
    InsertionOrders, TreeShape,
    testing::Values(
        ShapeCase{"Mixed",
                  {50, 30, 70, 60, 20},
                  {nodeLine(1, "/70`"), nodeLine(2, "\\60:"), nodeLine(0, "<50<"),
                   nodeLine(1, "\\30`"), nodeLine(2, "\\20:")}},
        ShapeCase{"DuplicatesChainToTheLeft",
                  {5, 5, 5},
                  {nodeLine(0, "<5`"), nodeLine(1, "\\5`"), nodeLine(2, "\\5:")}},
        ShapeCase{
            "DuplicateBelowTheRightChild",
            {50, 70, 70, 60},
            {nodeLine(1, "/70`"), nodeLine(2, "\\70`"), nodeLine(3, "\\60:"), nodeLine(0, "<50.")}},
        ShapeCase{"AscendingChainsToTheRight",
                  {1, 2, 3},
                  {nodeLine(2, "/3:"), nodeLine(1, "/2."), nodeLine(0, "<1.")}},
        ShapeCase{"DescendingChainsToTheLeft",
                  {3, 2, 1},
                  {nodeLine(0, "<3`"), nodeLine(1, "\\2`"), nodeLine(2, "\\1:")}},
        ShapeCase{"NegativeLeftOfZero", {0, -5}, {nodeLine(0, "<0`"), nodeLine(1, "\\-5:")}},
        ShapeCase{"ExtremeValues",
                  {0, INT_MIN, INT_MAX, INT_MIN, INT_MAX},
                  {nodeLine(1, "/2147483647`"), nodeLine(2, "\\2147483647:"), nodeLine(0, "<0<"),
                   nodeLine(1, "\\-2147483648`"), nodeLine(2, "\\-2147483648:")}}),
    [](const testing::TestParamInfo<ShapeCase>& param) { return param.param.name; });

TEST(TreeSize, CountsEveryInsertedNode) {
  BinaryTree tree;
  EXPECT_EQ(tree.get_size(nullptr), 0);
  tree.insert(7, nullptr);
  EXPECT_EQ(tree.get_size(nullptr), 1);
  insertAll(tree, {7, 3, 9, 7, -1});
  EXPECT_EQ(tree.get_size(nullptr), 6);
}

TEST(Listing, WritesAllValuesInAscendingOrderWithoutEndingTheLine) {
  BinaryTree tree;
  EXPECT_EQ(listing(insertAll(tree, {50, 30, 70, 60, 20, 20})), "20, 20, 30, 50, 60, 70, ");
}

TEST(Listing, OfNegativeAndExtremeValues) {
  BinaryTree tree;
  EXPECT_EQ(listing(insertAll(tree, {-5, INT_MAX, 0, INT_MIN})),
            "-2147483648, -5, 0, 2147483647, ");
}

TEST(Listing, WritesEveryNumberOfDigits) {
  std::vector<int> values{INT_MAX, INT_MIN};
  for (long long power = 1; power <= 1'000'000'000; power *= 10) {
    for (const long long value : {power - 1, power, 1 - power, -power}) {
      values.push_back(static_cast<int>(value));
    }
  }
  std::ranges::sort(values);
  std::string expected;
  for (const int value : values) {
    expected += std::to_string(value) + ", ";
  }
  BinaryTree tree;
  EXPECT_EQ(listing(insertAll(tree, values)), expected);
}

// The listing is handed over a block at a time, and the widest values
// come first in it. With 0 to 11 of them ahead of narrower ones, the
// block ends with each room from 0 to 11 bytes in turn: too little for
// the next 12-byte value, which must go to a new block.
TEST(Listing, CrossesItsBlockWithAnyRoomLeft) {
  for (int widest = 0; widest < 12; ++widest) {
    // "-2147483648, " is 13 bytes long, and "-999999999, " 12.
    std::vector<int> values(static_cast<std::size_t>(widest) + 700, INT_MIN);
    std::iota(values.begin() + widest, values.end(), -999'999'999);
    std::string expected;
    for (const int value : values) {
      expected += std::to_string(value) + ", ";
    }
    BinaryTree tree;
    EXPECT_EQ(listing(insertAll(tree, values)), expected) << widest << " of the widest";
  }
}

TEST(Diagram, ThreeNodesByteForByte) {
  BinaryTree tree;
  insertAll(tree, {50, 30, 70});
  EXPECT_EQ(listing(tree) + diagram(tree),
            "30, 50, 70, \n"
            "Printing Tree (Geeks) ****************\n"
            "\n"
            "         /70:\n"
            "\n"
            "<50<\n"
            "\n"
            "         \\30:\n");
}

TEST(Diagram, SixNodesWithDuplicateByteForByte) {
  BinaryTree tree;
  insertAll(tree, {50, 30, 70, 60, 20, 20});
  EXPECT_EQ(diagram(tree), header() +
                               "\n         /70`\n"
                               "\n                   \\60:\n"
                               "\n<50<\n"
                               "\n         \\30`\n"
                               "\n                   \\20`\n"
                               "\n                             \\20:\n");
}

TEST(Diagram, SingleNode) {
  BinaryTree tree;
  insertAll(tree, {7});
  EXPECT_EQ(listing(tree), "7, ");
  EXPECT_EQ(diagram(tree), header() + "\n<7:\n");
}

TEST(Diagram, ChildMarkersOfTheRoot) {
  BinaryTree rightOnly;
  EXPECT_EQ(diagram(insertAll(rightOnly, {1, 2})), header() + "\n         /2:\n\n<1.\n");
  BinaryTree leftOnly;
  EXPECT_EQ(diagram(insertAll(leftOnly, {-1, -5})), header() + "\n<-1`\n\n         \\-5:\n");
}

// Fails the calls it is told to fail and takes everything else. It keeps
// no put area, so that every sputc reaches overflow.
class FailingBuffer : public std::streambuf {
public:
  bool failSputn = false;
  bool failSputc = false;
  bool failSync = false;

protected:
  int_type overflow(int_type ch) override { return failSputc ? traits_type::eof() : ch; }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override {
    return failSputn ? 0 : count;
  }
  int sync() override { return failSync ? -1 : 0; }
};

// Each call that fails, alone or with the others, leaves std::cout bad.
// The listing only ever calls sputn.
TEST(Printers, RecordAFailedWriteInTheStreamState) {
  BinaryTree tree;
  insertAll(tree, {2, 1, 3});
  struct Failure {
    const char* name;
    bool sputn;
    bool sputc;
    bool sync;
  };
  for (const auto& failure :
       {Failure{"every call", true, true, true}, Failure{"sputn", true, false, false},
        Failure{"sputc", false, true, false}, Failure{"sync", false, false, true}}) {
    std::vector<std::pair<const char*, std::function<void()>>> printers{
        {"printTreeGeeks", [&tree] { tree.printTreeGeeks(10, 0, '<', nullptr); }}};
    if (failure.sputn) {
      printers.emplace_back("printTree", [&tree] { tree.printTree(nullptr); });
    }
    for (const auto& [printer, print] : printers) {
      FailingBuffer failing;
      failing.failSputn = failure.sputn;
      failing.failSputc = failure.sputc;
      failing.failSync = failure.sync;
      std::streambuf* saved = std::cout.rdbuf(&failing);
      print();
      const bool bad = std::cout.bad();
      std::cout.rdbuf(saved);  // and clears the state again
      EXPECT_TRUE(bad) << printer << " with " << failure.name << " failing";
    }
  }
}

TEST(EmptyTree, EachPrinterWritesItsOwnMessage) {
  BinaryTree tree;
  EXPECT_EQ(listing(tree), "Empty tree\n");
  EXPECT_EQ(diagram(tree), "\nPrinting Tree (Geeks): Empty tree\n");
}

TEST(Diagram, StepOfZeroRepeatsTheHeaderAndIndentsNothing) {
  BinaryTree tree;
  insertAll(tree, {2, 1, 3});
  EXPECT_EQ(diagram(tree, 0), header() + header() + "\n/3:\n" + "\n<2<\n" + header() + "\n\\1:\n");
}

TEST(Diagram, NonZeroIndentationWritesNoHeader) {
  BinaryTree tree;
  insertAll(tree, {2, 1, 3});
  EXPECT_EQ(diagram(tree, 3, 5), "\n       /3:\n\n    <2<\n\n       \\1:\n");
  EXPECT_EQ(diagram(tree, 1, 1), "\n /3:\n\n<2<\n\n \\1:\n");
  // Below 0 there is no padding, and a header only where a level is at 0.
  EXPECT_EQ(diagram(tree, 10, -5), "\n    /3:\n\n<2<\n\n    \\1:\n");
  EXPECT_EQ(diagram(tree, 3, -3), header() + "\n/3:\n\n<2<\n" + header() + "\n\\1:\n");
}

// Indentation wider than a run of spaces the printers keep at hand: a step
// of 100 puts the deepest of 50 nodes 4,900 columns in.
TEST(Diagram, DeepChainsByteForByte) {
  BinaryTree ascending;
  BinaryTree descending;
  std::string right;
  std::string left;
  for (int i = 0; i < 50; ++i) {
    ascending.insert(i, nullptr);
    descending.insert(-i, nullptr);
    const std::string padding(i == 0 ? 0 : static_cast<std::size_t>(100 * i - 1), ' ');
    const char* marker = i == 49 ? ":" : ".";
    right.insert(0, "\n" + padding + (i == 0 ? "<" : "/") + std::to_string(i) + marker + "\n");
    left +=
        "\n" + padding + (i == 0 ? "<" : "\\") + std::to_string(-i) + (i == 49 ? ":" : "`") + "\n";
  }
  EXPECT_EQ(diagram(ascending, 100), header() + right);
  EXPECT_EQ(diagram(descending, 100), header() + left);
}

// The walks must not be bounded by the call stack: a sorted input makes a
// chain as deep as the input is long.
constexpr std::size_t kSmallStack = std::size_t{256} * 1024;

void runOnSmallStack(std::function<void()> work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* arg) -> void* {
                  (*static_cast<std::function<void()>*>(arg))();
                  return nullptr;
                },
                &work),
            0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
}

// Nodes are allocated one by one; each may cost at most 40 bytes, the
// allocator's own overhead included.
TEST(TreeMemory, AtMostFortyBytesPerNode) {
#ifdef BST_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator keeps its own books";
#endif
  constexpr std::size_t kMillion = 1'000'000;
  std::mt19937 random(3);
  std::uniform_int_distribution<int> anyValue;
  const std::size_t before = mallinfo2().uordblks;
  BinaryTree tree;
  for (std::size_t i = 0; i < kMillion; ++i) {
    tree.insert(anyValue(random), nullptr);
  }
  EXPECT_LE(mallinfo2().uordblks - before, 40 * kMillion);
}

// An insertion that finds no memory, for its node or for room on the walks'
// stack, throws and leaves the tree as it was; the first allocation that
// it did not ask for is never reached.
TEST(TreeMemory, InsertionWithoutMemoryChangesNothing) {
  struct Case {
    const char* name;
    std::vector<int> tree;
    int value;
    long failing;  // the first allocation that fails
    bool inserted;
  };
  const std::vector<Case> cases{
      {"the first node, no memory", {}, 1, 1, false},
      {"a known level, no memory for the node", {50, 30, 70, 20}, 60, 1, false},
      {"a known level, the node alone", {50, 30, 70, 20}, 60, 2, true},
      {"a new level, no memory for the stack", {50, 30, 70}, 20, 1, false},
      {"a new level, no memory for the node", {50, 30, 70}, 20, 2, false},
      {"a new level, the stack and the node", {50, 30, 70}, 20, 3, true},
  };
  for (const Case& test : cases) {
    BinaryTree expected;
    insertAll(expected, test.tree);
    if (test.inserted) {
      expected.insert(test.value, nullptr);
    }
    BinaryTree tree;
    insertAll(tree, test.tree);
    bool threw = false;
    try {
      const failing_new::Scope noMemory(test.failing);
      tree.insert(test.value, nullptr);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    EXPECT_EQ(threw, !test.inserted) << test.name;
    EXPECT_EQ(listing(tree), listing(expected)) << test.name;
    EXPECT_EQ(diagram(tree), diagram(expected)) << test.name;
    EXPECT_EQ(tree.get_size(nullptr), expected.get_size(nullptr)) << test.name;
    // And it takes the next insertion as if nothing had happened.
    tree.insert(test.value, nullptr);
    expected.insert(test.value, nullptr);
    EXPECT_EQ(diagram(tree), diagram(expected)) << test.name;
  }
}

// A chain as long as the input adds a level at every insertion, and each
// new level needs room on the walks' stack. Growing that room
// geometrically moves the stack only now and then: over a chain of n
// insertions, about log2(n) allocations beyond the nodes themselves, where
// growing it by a fixed amount would move the whole stack every few levels.
TEST(TreeMemory, ARisingChainMovesTheStackOnlyNowAndThen) {
  constexpr int kChain = 10'000;
  constexpr long kNoFailure = std::numeric_limits<int>::max();
  BinaryTree tree;
  long asked = 0;
  {
    const failing_new::Scope counting(kNoFailure);
    for (int i = 1; i <= kChain; ++i) {
      tree.insert(i, nullptr);
    }
    asked = counting.asked();
  }
  ASSERT_EQ(tree.get_size(nullptr), kChain);
  const long beyondTheNodes = asked - kChain;
  const auto log2Chain = static_cast<long>(std::bit_width(unsigned{kChain} - 1));  // rounded up
  EXPECT_LE(beyondTheNodes, log2Chain + 2)
      << "allocations beyond the nodes over " << kChain << " levels";
}

// Captures what the printers write into room set aside beforehand, so
// that capturing allocates nothing.
class PresizedStdout : public std::streambuf {
public:
  explicit PresizedStdout(std::size_t size) : bytes_(size), saved_(std::cout.rdbuf(this)) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
  }
  ~PresizedStdout() override { std::cout.rdbuf(saved_); }
  PresizedStdout(const PresizedStdout&) = delete;
  PresizedStdout& operator=(const PresizedStdout&) = delete;

  [[nodiscard]] std::string text() const { return {pbase(), pptr()}; }

private:
  std::vector<char> bytes_;
  std::streambuf* saved_;
};

// Every allocation fails while the tree is counted, printed and freed:
// none is asked for, whatever the shape of the tree.
TEST(TreeMemory, WalksAndTheDestructorAllocateNothing) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> anyValue(-1000, 1000);
  std::vector<int> randomValues(500);
  std::ranges::generate(randomValues, [&] { return anyValue(random); });
  std::vector<int> ascending(300);
  std::iota(ascending.begin(), ascending.end(), 0);
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  std::vector<int> zigzag;
  for (int i = 0; i < 150; ++i) {
    zigzag.insert(zigzag.end(), {i, 1000 - i});
  }
  const std::vector<int> equal(300, 5);
  for (const auto& [name, values] :
       {std::pair{"one node", std::vector<int>{7}}, std::pair{"random", randomValues},
        std::pair{"ascending", ascending}, std::pair{"descending", descending},
        std::pair{"zigzag", zigzag}, std::pair{"equal", equal}}) {
    // Printed from a tree of its own, since a walk that grew the stack
    // would leave room for the next.
    BinaryTree same;
    insertAll(same, values);
    const std::string expected = listing(same) + diagram(same);
    auto tree = std::make_unique<BinaryTree>();
    insertAll(*tree, values);
    int size = 0;
    long asked = 0;
    std::string printed;
    {
      const PresizedStdout out(expected.size());
      {
        const failing_new::Scope noMemory;
        size = tree->get_size(nullptr);
        tree->printTree(nullptr);
        tree->printTreeGeeks(10, 0, '<', nullptr);
        tree.reset();
        asked = noMemory.asked();
      }
      printed = out.text();
    }
    EXPECT_EQ(asked, 0) << name;
    EXPECT_EQ(size, static_cast<int>(values.size())) << name;
    EXPECT_EQ(printed, expected) << name;
  }
}

// A recursion down a chain keeps every node above the one it is at, to come
// back to: at least a pointer for each, whatever the compiler makes of the
// calls. A chain of as many nodes as the small stack holds pointers cannot
// be walked that way without overflowing it. The destructor written as a
// plain recursion needs most of that length: freeing left, node, right, it
// overflowed the small stack from some 24,200 nodes on (GCC 12 at -O3),
// about 11 bytes a node; the in-order walk from some 2,600.
constexpr int kChain = static_cast<int>(kSmallStack / sizeof(Node*));

// A recursion's last call becomes a jump, which keeps nothing on the stack:
// written as recursions, the in-order walk and the destructor (left, node,
// right) grow the stack only down left children, and the diagram (right,
// node, left) only down right ones. So a chain of each kind, each walked by
// every walk: ascending values make a chain of right children, descending
// ones a chain of left children. Equal values go left as smaller ones do
// (TreeShape), which makes the same shape again.
struct ChainCase {
  const char* name;
  bool descending;
};

void PrintTo(const ChainCase& chain, std::ostream* out) { *out << chain.name; }

class LongChain : public testing::TestWithParam<ChainCase> {};

TEST_P(LongChain, EveryWalkWorksOnASmallStack) {
  const ChainCase& chain = GetParam();
  std::string expectedListing;
  std::size_t digits = 0;
  for (int i = 1; i <= kChain; ++i) {
    const std::string value = std::to_string(i);
    expectedListing += value + ", ";
    digits += value.size();
  }
  int size = 0;
  std::string listed;
  std::string drawn;
  runOnSmallStack([&] {
    BinaryTree tree;
    for (int i = 1; i <= kChain; ++i) {
      tree.insert(chain.descending ? kChain + 1 - i : i, nullptr);
    }
    size = tree.get_size(nullptr);
    listed = listing(tree);
    // The depth fills the stack, not the indentation: at a step of 0 every
    // node is drawn at the margin below a header of its own, which costs
    // bytes in proportion to the length, where at a step of 1 the padding
    // would grow with its square.
    drawn = diagram(tree, 0);
  });  // and the destructor frees the chain on the small stack too
  EXPECT_EQ(size, kChain);
  EXPECT_TRUE(listed == expectedListing)
      << listed.size() << " bytes listed, " << expectedListing.size()
      << " expected, differing from byte "
      << std::ranges::mismatch(listed, expectedListing).in1 - listed.begin();
  // Each node: its header, an empty line, the prefix, the value, the child
  // marker and the line end.
  const auto nodes = static_cast<std::size_t>(kChain);
  EXPECT_EQ(drawn.size(), nodes * (header().size() + 4) + digits);
  EXPECT_EQ(std::ranges::count(drawn, '\n'), 4 * kChain);
}

INSTANTIATE_TEST_SUITE_P(BothShapes, LongChain,
                         testing::Values(ChainCase{"RightChildren", false},
                                         ChainCase{"LeftChildren", true}),
                         [](const testing::TestParamInfo<ChainCase>& param) {
                           return param.param.name;
                         });

}  // namespace
