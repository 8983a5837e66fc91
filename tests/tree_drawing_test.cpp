// Where layOut puts each node: a table of sessions with each node's place
// in the listing and depth, long chains, and random sessions against a
// tree grown by walking down from the root.

#include "tree_drawing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <random>
#include <tuple>
#include <vector>

namespace {

struct Placed {
  std::size_t place;
  std::size_t depth;
  bool operator==(const Placed&) const = default;
};

std::vector<Placed> placesAndDepths(const std::vector<int>& values) {
  std::vector<Placed> got;
  for (const PlacedNode& node : layOut(values)) {
    got.push_back({node.place, node.depth});
  }
  return got;
}

TEST(LayOut, SessionsTable) {
  struct Case {
    std::vector<int> values;
    std::vector<Placed> expected;  // by step
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{7}, {{0, 0}}},
      // 30 and 70 under 50, 60 under 70; the second 20 left of the first.
      {{50, 30, 70, 60, 20, 20}, {{3, 0}, {2, 1}, {5, 1}, {4, 2}, {1, 2}, {0, 3}}},
      // Duplicates alone: a chain of left children, the latest leftmost.
      {{5, 5, 5}, {{2, 0}, {1, 1}, {0, 2}}},
      {{1, 2, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{3, 2, 1}, {{2, 0}, {1, 1}, {0, 2}}},
      {{0, INT_MIN, INT_MAX, INT_MIN, INT_MAX}, {{2, 0}, {1, 1}, {4, 1}, {0, 2}, {3, 2}}},
      // A zigzag: each value between the last two.
      {{10, 1, 9, 2, 8}, {{4, 0}, {0, 1}, {3, 2}, {1, 3}, {2, 4}}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(placesAndDepths(test.values), test.expected)
        << "values: " << ::testing::PrintToString(test.values);
  }
}

TEST(LayOut, ValuesAndParentsByStep) {
  const std::vector<PlacedNode> nodes = layOut(std::vector<int>{50, 30, 70, 60, 30});
  std::vector<int> values;
  std::vector<std::size_t> parents;
  for (const PlacedNode& node : nodes) {
    values.push_back(node.value);
    parents.push_back(node.parent);
  }
  EXPECT_EQ(values, (std::vector<int>{50, 30, 70, 60, 30}));
  EXPECT_EQ(parents, (std::vector<std::size_t>{PlacedNode::kNoParent, 0, 0, 2, 1}));
}

// Each chain of 20,000: with no recursion, no depth overflows a stack.
TEST(LayOut, LongChains) {
  constexpr int kLength = 20'000;
  for (const int direction : {1, -1, 0}) {
    std::vector<int> values(kLength);
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = direction * static_cast<int>(i);
    }
    const std::vector<PlacedNode> nodes = layOut(values);
    for (std::size_t step = 0; step < nodes.size(); ++step) {
      ASSERT_EQ(nodes[step].depth, step) << "direction " << direction;
      ASSERT_EQ(nodes[step].place, direction == 1 ? step : kLength - 1 - step)
          << "direction " << direction;
    }
  }
}

// The same tree grown as BinaryTree grows it, walking down from the root,
// with the listing from a walk of its own.
std::vector<PlacedNode> grownFromTheRoot(const std::vector<int>& values) {
  std::vector<PlacedNode> nodes;
  std::vector<std::size_t> left;
  std::vector<std::size_t> right;
  constexpr std::size_t kNone = PlacedNode::kNoParent;
  for (const int value : values) {
    const std::size_t step = nodes.size();
    nodes.push_back({value, kNone, 0, 0});
    left.push_back(kNone);
    right.push_back(kNone);
    for (std::size_t at = step == 0 ? kNone : 0; at != kNone;) {
      std::size_t& child = value <= nodes[at].value ? left[at] : right[at];
      if (child == kNone) {
        child = step;
        nodes[step].parent = at;
        nodes[step].depth = nodes[at].depth + 1;
      }
      at = child == step ? kNone : child;
    }
  }
  std::vector<std::size_t> waiting;
  std::size_t place = 0;
  for (std::size_t at = nodes.empty() ? kNone : 0; at != kNone || !waiting.empty();) {
    for (; at != kNone; at = left[at]) {
      waiting.push_back(at);
    }
    at = waiting.back();
    waiting.pop_back();
    nodes[at].place = place++;
    at = right[at];
  }
  return nodes;
}

TEST(LayOut, RandomSessionsAsGrownFromTheRoot) {
  std::mt19937 random(2027);
  for (int round = 0; round < 200; ++round) {
    // Small ranges make many duplicates.
    std::uniform_int_distribution<int> anyValue(-(round % 50) - 1, round % 50 + 1);
    std::vector<int> values(static_cast<std::size_t>(round * 3));
    for (int& value : values) {
      value = anyValue(random);
    }
    const std::vector<PlacedNode> got = layOut(values);
    const std::vector<PlacedNode> expected = grownFromTheRoot(values);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t step = 0; step < got.size(); ++step) {
      const auto tuple = [](const PlacedNode& node) {
        return std::tuple(node.value, node.parent, node.depth, node.place);
      };
      ASSERT_EQ(tuple(got[step]), tuple(expected[step]))
          << "step " << step << " of " << ::testing::PrintToString(values);
    }
  }
}

}  // namespace
