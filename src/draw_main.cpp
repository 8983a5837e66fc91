// bst-draw: draws the binary search tree that bst-get-size grows from the
// same input, as a page that steps through the insertions, or the final
// tree alone as an SVG file.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console_streams.h"
#include "integer_input.h"
#include "tree_drawing.h"

namespace {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,  // reading or writing failed, or memory is exhausted
  kExitUsage = 2,    // the command line is wrong
};

constexpr std::string_view kUsage =
    "usage: bst-draw [--svg] [FILE]\n"
    "Draws the binary search tree that bst-get-size grows from the integers in\n"
    "FILE, or in standard input where FILE is missing or -, and writes it to\n"
    "standard output: an HTML page that steps through the insertions, or the\n"
    "final tree alone.\n"
    "\n"
    "  --svg      the final tree alone, as an SVG file\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

constexpr std::string_view kStandardInput = "(standard input)";

struct Options {
  bool svg = false;
  std::optional<std::string_view> file;
};

ExitStatus fail(std::string_view what, std::string_view detail = {}, int error = 0) {
  if (error != 0) {
    writeErrorLine({"bst-draw: ", what, detail, ": ", std::strerror(error)});
  } else {
    writeErrorLine({"bst-draw: ", what, detail});
  }
  return kExitFailure;
}

ExitStatus writeOut(std::string_view text) {
  if (const int error = OutputBuffer::writeAll(STDOUT_FILENO, text); error != 0) {
    return fail("write error", {}, error);
  }
  return kExitSuccess;
}

ExitStatus usageError(std::string_view what, std::string_view argument) {
  writeErrorLine({"bst-draw: ", what, argument});
  OutputBuffer::writeAll(STDERR_FILENO, kUsage);
  return kExitUsage;
}

// The command line's options, or the status to end with at once.
std::optional<ExitStatus> parse(std::span<char*> arguments, Options& options) {
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--svg") {
      options.svg = true;
    } else if (!optionsEnded && argument == "--help") {
      return writeOut(kUsage);
    } else if (!optionsEnded && argument == "--version") {
      return writeOut("bst-draw " BST_VERSION "\n");
    } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
      return usageError("unknown option: ", argument);
    } else if (options.file) {
      return usageError("more than one FILE: ", argument);
    } else {
      options.file = argument;
    }
  }
  return std::nullopt;
}

// Reads the integers of `fd` by bst-get-size's rule, naming each line
// passed over on standard error. 0, or the errno of the read that failed.
int readValues(int fd, std::string_view name, Session& session) {
  InputBuffer source(fd);
  IntegerInput input(source);
  for (;;) {
    switch (input.next()) {
      case IntegerInput::Kind::kInteger:
        session.values.push_back(input.value());
        break;
      case IntegerInput::Kind::kPassedOver: {
        std::array<char, 24> line{};
        const char* const end = std::to_chars(line.begin(), line.end(), input.line()).ptr;
        writeErrorLine(
            {"bst-draw: ", name, ":", {line.data(), end}, ": passed over: ", input.passedOver()});
        session.askedAgain.push_back(
            {session.values.size(), input.line(), std::string(input.passedOver())});
        break;
      }
      case IntegerInput::Kind::kEnd:
        return source.error();
    }
  }
}

// The whole input is read before anything is written, so that where it
// cannot be read, nothing goes to standard output.
ExitStatus run(const Options& options) {
  const bool fromFile = options.file && *options.file != "-";
  const std::string_view name = fromFile ? *options.file : kStandardInput;
  int fd = STDIN_FILENO;
  if (fromFile) {
    fd = open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return fail(name, {}, errno);
    }
  }
  Session session{.source = std::string(name), .values = {}, .askedAgain = {}};
  const int readError = readValues(fd, name, session);
  if (fromFile) {
    close(fd);
  }
  if (readError != 0) {
    return fail(name, ": read error", readError);
  }
  std::string out;
  if (options.svg) {
    appendSvgFile(out, layOut(session.values), false, Scheme::kLight);
  } else {
    appendPage(out, session, session.values.size());
  }
  return writeOut(out);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options;
    if (const std::optional<ExitStatus> status =
            parse(std::span(argv, static_cast<std::size_t>(argc)).subspan(1), options)) {
      return *status;
    }
    return run(options);
  } catch (const std::bad_alloc&) {
    return fail("memory exhausted");
  }
}
