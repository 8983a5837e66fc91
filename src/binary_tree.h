#pragma once

// An unbalanced binary search tree of ints that only ever grows.
//
// Equal values go to the left, so for every node all values in its left
// subtree are <= its value and all values in its right subtree are greater.
//
// Every operation that walks the tree takes a `start` node: the root of the
// subtree to work on, or null for the whole tree. The walks iterate with an
// explicit stack, so a tree built from sorted input (a chain as long as the
// input) cannot overflow the call stack.
//
// Only insertion allocates: the node, and room on the walks' stack for the
// level it adds, both before the tree changes. An insertion that finds no
// memory throws std::bad_alloc and leaves the tree as it was; the walks
// (after insertions from the root, see insert) and the destructor never
// allocate, so that memory exhausted can be reported.

#include <vector>

class Node {
public:
  explicit Node(int i);

  int value;
  Node* left = nullptr;
  Node* right = nullptr;
};

class BinaryTree {
public:
  BinaryTree() = default;
  // Frees every node without allocating.
  ~BinaryTree();

  // The tree owns its nodes, so a copy would free them twice.
  BinaryTree(const BinaryTree&) = delete;
  BinaryTree& operator=(const BinaryTree&) = delete;

  // Adds `i` below `start`, or below the root if it is null. Room on the
  // walks' stack is kept for the levels counted from `start`, which are the
  // new node's depth only when `start` is the root or null, as in every
  // insertion the program makes. After an insertion from any other start
  // the tree can be deeper than that room, and a later walk can then
  // allocate as it goes down, and throw std::bad_alloc. The destructor
  // never allocates.
  void insert(int i, Node* start);

  // Counts the nodes by walking the subtree.
  int get_size(Node* start);

  // Writes the values in ascending order to standard output, each followed
  // by ", ", without ending the line.
  void printTree(Node* start);

  // Writes the tree turned on its side to standard output: the root at the
  // left margin, the right subtree above it and the left subtree below,
  // each level indented by `count` more columns. `space` is the indentation
  // of `start`; 0 also writes the header. `prefix` is the character drawn
  // before `start`'s value.
  void printTreeGeeks(int count, int space, char prefix, Node* start);

private:
  // A node that a walk has reached but not yet done with, and how the
  // diagram draws it.
  struct Waiting {
    Node* node;
    int space;
    char prefix;
  };

  template <typename Visit>
  void forEachInOrder(Node* start, Visit visit);

  Node* head = nullptr;
  int currentSize = 0;
  // Every walk's stack. A walk holds nodes of one path from its start down,
  // so the capacity kept at the tree's height is all any walk needs. Each
  // walk moves it into a local of its own and back, which costs no memory:
  // the compiler keeps a local's pointers in registers, where a member's
  // would be read again after every character the printers store.
  std::vector<Waiting> waiting;
};
