// bst-get-size: reads integers, keeps them in an unbalanced binary search
// tree and after each one prints the tree and its size.

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "binary_tree.h"
#include "console_streams.h"

namespace {

enum ExitStatus : int {
  kExitSuccess = 0,  // the input has ended
  kExitFailure = 1,  // reading or writing failed, or memory is exhausted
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

// True when the last extraction ran into a failed read: the number it
// took, or the line it skipped, may go on in input that was never read, so
// the program must not act on it.
bool cutByFailedRead(const InputBuffer& input) { return std::cin.eof() && input.error() != 0; }

// The next integer on standard input. Where the input does not go on with
// one, the rest of that line is discarded with a message. Empty once
// reading is over.
std::optional<int> getIntegerInput(const InputBuffer& input) {
  if (!readyToRead()) {
    return std::nullopt;
  }
  int num = 0;
  while (!(std::cin >> num)) {
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (cutByFailedRead(input)) {
      return std::nullopt;
    }
    std::cout << "That's not an integer - please try again: ";
    if (!readyToRead()) {
      return std::nullopt;
    }
  }
  if (cutByFailedRead(input)) {
    return std::nullopt;
  }
  return num;
}

std::optional<int> promptForInteger(const InputBuffer& input) {
  std::cout << "\nEnter an integer value: ";
  return getIntegerInput(input);
}

void printReport(BinaryTree& bt) {
  bt.printTree(nullptr);
  bt.printTreeGeeks(10, 0, '<', nullptr);
  std::cout << "Tree size = " << bt.get_size(nullptr) << std::endl;
}

// Writes "bst-get-size: WHAT", and the reason for `error` where there is
// one, as a line on standard error. It is made in a buffer of its own,
// since it may have to tell that memory is exhausted, and goes out in one
// write(2) where it can, so that it stays whole on a standard error that
// other processes write to as well.
ExitStatus fail(std::string_view what, int error = 0) {
  std::array<char, 256> line{};
  std::size_t size = 0;
  const auto add = [&line, &size](std::string_view text) {
    size += text.copy(line.data() + size, line.size() - 1 - size);
  };
  add("bst-get-size: ");
  add(what);
  if (error != 0) {
    add(": ");
    add(std::strerror(error));
  }
  line[size++] = '\n';
  // Where standard error fails too, nothing is left to tell.
  OutputBuffer::writeAll(STDERR_FILENO, {line.data(), size});
  return kExitFailure;
}

// Ends the run once reading is over. The last prompt's line is closed, so
// standard output reads as if the input had ended where reading stopped;
// then a failed read or write is reported.
ExitStatus finish(const ConsoleStreams& console) {
  std::cout << std::endl;
  if (console.input.error() != 0) {
    return fail("read error", console.input.error());
  }
  if (!std::cout) {
    return fail("write error", console.output.error());
  }
  return kExitSuccess;
}

ExitStatus run() {
  ConsoleStreams console;
  writeBanner();
  BinaryTree bt;
  while (const std::optional<int> num = promptForInteger(console.input)) {
    bt.insert(*num, nullptr);
    printReport(bt);
  }
  return finish(console);
}

}  // namespace

// Where the program allocates, and what it does where memory is exhausted:
// - at start-up, the buffers under std::cin and std::cout;
// - at each insertion, the node, and room on the walks' stack where the
//   tree grows deeper, both before the tree changes;
// - the output buffer, where the text between two flushes outgrows it;
//   for want of memory it writes out what it holds instead, so output
//   never fails for it.
// Nothing else allocates: not the walks, not the tree's destructor, not
// the messages on standard error. So std::bad_alloc from the first two
// ends the run as a failed read or write does. Leaving run() flushes what
// was written; then one line on standard error, and status 1.
int main() {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    return fail("memory exhausted");
  }
}
