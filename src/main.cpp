// bst-get-size: reads integers, keeps them in an unbalanced binary search
// tree and after each one prints the tree and its size.

#include <cstring>
#include <iostream>
#include <limits>
#include <optional>

#include "binary_tree.h"
#include "console_streams.h"

namespace {

enum ExitStatus : int {
  kExitSuccess = 0,  // the input has ended
  kExitFailure = 1,  // reading or writing failed
};

void writeBanner() {
  std::cout << "Binary Tree - GET SIZE (Solution)\n";
  std::cout << "Enter any positive number to insert it (then hit return) " << std::endl;
  std::cout << "Node the size of each iteration printed after the tree" << std::endl;
}

// Shows everything written so far and skips white space up to the next
// token. False when there is nothing more to do: output has failed, or the
// input holds nothing but white space before its end.
bool readyToRead() {
  std::cout.flush();
  if (!std::cout) {
    return false;
  }
  std::cin >> std::ws;
  return !std::cin.eof();
}

// The next integer on standard input. Where the input does not go on with
// one, the rest of that line is discarded with a message. Empty once
// reading is over.
std::optional<int> getIntegerInput() {
  if (!readyToRead()) {
    return std::nullopt;
  }
  int num = 0;
  while (!(std::cin >> num)) {
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    std::cout << "That's not an integer - please try again: ";
    if (!readyToRead()) {
      return std::nullopt;
    }
  }
  return num;
}

std::optional<int> promptForInteger() {
  std::cout << "\nEnter an integer value: ";
  return getIntegerInput();
}

void printReport(BinaryTree& bt) {
  bt.printTree(nullptr);
  bt.printTreeGeeks(10, 0, '<', nullptr);
  std::cout << "Tree size = " << bt.get_size(nullptr) << std::endl;
}

ExitStatus fail(const char* what, int error) {
  std::cerr << "bst-get-size: " << what << ": " << std::strerror(error) << '\n';
  return kExitFailure;
}

// Ends the run once reading is over: a clean end of input closes the last
// prompt's line; a failed read or write is reported.
ExitStatus finish(const ConsoleStreams& console) {
  if (std::cout) {
    if (console.input.error() != 0) {
      return fail("read error", console.input.error());
    }
    std::cout << std::endl;
  }
  if (!std::cout) {
    return fail("write error", console.output.error());
  }
  return kExitSuccess;
}

}  // namespace

int main() {
  ConsoleStreams console;
  writeBanner();
  BinaryTree bt;
  while (const std::optional<int> num = promptForInteger()) {
    bt.insert(*num, nullptr);
    printReport(bt);
  }
  return finish(console);
}
