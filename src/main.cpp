// bst-get-size: reads integers, keeps them in an unbalanced binary search
// tree and after each one prints the tree and its size.

#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string_view>

#include "binary_tree.h"
#include "console_streams.h"
#include "console_words.h"
#include "integer_input.h"

namespace {

enum ExitStatus : int {
  kExitSuccess = 0,  // the input has ended
  kExitFailure = 1,  // reading or writing failed, or memory is exhausted
};

void writeBanner() {
  std::cout << words::kTitle << '\n';
  std::cout << words::kInsertHint << std::endl;
  std::cout << words::kSizeHint << std::endl;
}

// Shows everything written so far. False once output has failed: the
// program then reads no more.
bool outputWorks() {
  std::cout.flush();
  return static_cast<bool>(std::cout);
}

// The next integer on standard input, by the reading rule that bst-draw
// shares (integer_input.h). Each line passed over is answered with a
// message, and reading goes on. Empty once reading is over.
std::optional<int> getIntegerInput(IntegerInput& input) {
  while (outputWorks()) {
    switch (input.next()) {
      case IntegerInput::Kind::kInteger:
        return input.value();
      case IntegerInput::Kind::kPassedOver:
        std::cout << words::kRetry;
        break;
      case IntegerInput::Kind::kEnd:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<int> promptForInteger(IntegerInput& input) {
  std::cout << words::kPrompt;
  return getIntegerInput(input);
}

void printReport(BinaryTree& bt) {
  bt.printTree(nullptr);
  bt.printTreeGeeks(10, 0, '<', nullptr);
  std::cout << words::kSize << bt.get_size(nullptr) << std::endl;
}

// Writes "bst-get-size: WHAT", and the reason for `error` where there is
// one, as a line on standard error.
ExitStatus fail(std::string_view what, int error = 0) {
  if (error != 0) {
    writeErrorLine({"bst-get-size: ", what, ": ", std::strerror(error)});
  } else {
    writeErrorLine({"bst-get-size: ", what});
  }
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
  IntegerInput input(console.input);
  BinaryTree bt;
  while (const std::optional<int> num = promptForInteger(input)) {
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
