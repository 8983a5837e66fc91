// bst-draw: draws the binary search tree that bst-get-size grows from the
// same input, as a page that steps through the insertions, or the tree
// after one step alone as an SVG file.

#include <fcntl.h>
#include <sys/stat.h>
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
#include <system_error>
#include <vector>

#include "console_streams.h"
#include "session_reading.h"
#include "tree_drawing.h"

namespace {

// The parsing functions return an optional of this. Empty means carry on, and a value means end
// now with that status, which after --help or --version is kExitSuccess, so a caller must test
// whether a status is there, not whether it reports a failure.
enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,  // reading or writing failed, or memory is exhausted
  kExitUsage = 2,    // the command line is wrong
};

constexpr std::string_view kUsage =
    "usage: bst-draw [-o FILE] [--open-at first|last|N] [--] [FILE]\n"
    "       bst-draw --svg [--step N] [--dark] [-o FILE] [--] [FILE]\n"
    "Draws the binary search tree that bst-get-size grows from the integers in\n"
    "FILE, or in standard input where FILE is missing or -: an HTML page that\n"
    "steps through the insertions, or one step's tree as an SVG file. Where\n"
    "FILE is bst-get-size's output instead, saved or copied from a terminal,\n"
    "the session it reports is drawn.\n"
    "\n"
    "  -o FILE          write to FILE, whole or not at all, not to standard\n"
    "                   output, which is never a terminal\n"
    "  --open-at STEP   the step the page opens at: first, last (the default),\n"
    "                   or a number from 0, the empty tree\n"
    "  --svg            the final tree alone, as an SVG file\n"
    "  --step N         with --svg: the tree after N insertions, the new node\n"
    "                   and its path lit\n"
    "  --dark           with --svg: on a dark background\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "  --               end the options, so that FILE may begin with -\n";

// Stands in for the path in messages, both where FILE is missing and where it is "-".
constexpr std::string_view kStandardInput = "(standard input)";
constexpr std::string_view kKeepTheInput = "keep its input instead: tee session.txt | bst-get-size";

// A step named on the command line: first, last, or a number.
struct StepChoice {
  enum class Named { kFirst, kLast, kNumber } named = Named::kLast;
  std::size_t number = 0;
};

// The views point into argv, which lasts as long as the program. An empty svgStep is not the same
// as the last step's number: both draw the whole tree, but draw() also passes on whether a step
// was named.
struct Options {
  bool svg = false;
  bool dark = false;
  std::optional<std::size_t> svgStep;
  StepChoice openAt;
  std::optional<std::string_view> output;
  std::optional<std::string_view> file;
};

// 24 characters hold any 64-bit number, which has at most 20 digits, so the result of to_chars
// needs no check. It writes no terminating null, hence the string made from a pair of pointers.
std::string decimal(std::size_t number) {
  std::array<char, 24> digits{};
  return {digits.data(), std::to_chars(digits.begin(), digits.end(), number).ptr};
}

// An `error` of 0 leaves out the system's explanation. With "tree.html", ": write error" and
// ENOSPC the line reads "bst-draw: tree.html: write error: " and then strerror's text. Returning
// the status lets a caller report and end in one statement.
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

// ---- The command line ------------------------------------------------------

std::optional<std::size_t> stepNumber(std::string_view text) {
  std::size_t number = 0;
  // For an unsigned type from_chars accepts neither a sign nor leading white space, and it stops
  // at the first character that is no digit. So "12" gives 12, while "12a" is refused because
  // `end` falls short of the text's end, and "-1" and numbers too large for size_t are refused
  // through `error`.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

std::optional<StepChoice> stepChoice(std::string_view text) {
  if (text == "first") {
    return StepChoice{StepChoice::Named::kFirst, 0};
  }
  if (text == "last") {
    return StepChoice{StepChoice::Named::kLast, 0};
  }
  if (const std::optional<std::size_t> number = stepNumber(text)) {
    return StepChoice{StepChoice::Named::kNumber, *number};
  }
  return std::nullopt;
}

// Takes the value of the option at `at`, or says that it is missing.
std::optional<ExitStatus> takeValue(std::span<char*> arguments, std::size_t& at,
                                    std::string_view& value) {
  if (at + 1 == arguments.size()) {
    return usageError("a value is missing after ", arguments[at]);
  }
  // Moves the caller's index onto the value, so that the loop in parse() goes on behind it. The
  // value is not examined for a leading dash: "-o -x" names a file called -x.
  value = arguments[++at];
  return std::nullopt;
}

std::optional<ExitStatus> parseOption(std::span<char*> arguments, std::size_t& at, Options& options,
                                      bool& openAtGiven) {
  const std::string_view option = arguments[at];
  std::string_view value;
  if (option == "--svg") {
    options.svg = true;
  } else if (option == "--dark") {
    options.dark = true;
  } else if (option == "--help") {
    // Ends the parsing here, so arguments after --help are not looked at, and a failed write still
    // gives a failure status.
    return writeOut(kUsage);
  } else if (option == "--version") {
    // BST_VERSION has to be a macro for a string literal, since it is joined to its neighbours at
    // compile time.
    return writeOut("bst-draw " BST_VERSION "\n");
  } else if (option == "-o" || option == "--step" || option == "--open-at") {
    if (std::optional<ExitStatus> missing = takeValue(arguments, at, value)) {
      return missing;
    }
    if (option == "-o") {
      options.output = value;
    } else if (option == "--step") {
      options.svgStep = stepNumber(value);
      if (!options.svgStep) {
        return usageError("--step takes a number of insertions: ", value);
      }
    } else if (const std::optional<StepChoice> choice = stepChoice(value)) {
      options.openAt = *choice;
      // openAt is kLast by default, so "--open-at last" leaves it looking untouched. This flag is
      // what lets parse() refuse the option beside --svg.
      openAtGiven = true;
    } else {
      return usageError("--open-at takes first, last or a step number: ", value);
    }
  } else {
    return usageError("unknown option: ", option);
  }
  return std::nullopt;
}

// The command line's options, or the status to end with at once.
std::optional<ExitStatus> parse(std::span<char*> arguments, Options& options) {
  bool optionsEnded = false;
  bool openAtGiven = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    // Only the first "--" is dropped; a second one is taken as FILE. A lone "-" is too short to be
    // an option and becomes FILE as well, which readInput() takes for standard input.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
      if (std::optional<ExitStatus> status = parseOption(arguments, at, options, openAtGiven)) {
        return status;
      }
    } else if (options.file) {
      return usageError("more than one FILE: ", argument);
    } else {
      options.file = argument;
    }
  }
  // Checked after the loop, so that the order of the options does not matter: "--dark --svg" is as
  // good as "--svg --dark".
  if (!options.svg && (options.svgStep || options.dark)) {
    return usageError(options.dark ? "--dark" : "--step", " draws an SVG file: add --svg");
  }
  if (options.svg && openAtGiven) {
    return usageError("--open-at", " is the page's: an SVG file has no steps");
  }
  return std::nullopt;
}

// ---- The session ------------------------------------------------------------

// The whole of `fd`, or the errno of the read that failed.
int readAll(int fd, std::string& text) {
  InputBuffer source(fd);
  std::array<char, 65536> chunk{};
  // sgetn() gathers several reads into one chunk and comes back short only when the input has
  // ended or failed. Either makes the next call return 0, and the buffer's error() then tells the
  // two apart.
  for (std::streamsize got = 0;
       (got = source.sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()))) > 0;) {
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return source.error();
}

std::string_view valuesWord(std::size_t count) { return count == 1 ? " value" : " values"; }

// Names each line passed over in input, or says once what the output read
// back is; false where output cannot be told exactly.
bool tellHowItWasRead(const SessionRead& read, const Session& session) {
  const std::string count = decimal(session.values.size());
  switch (read.kind) {
    case SessionKind::kInput:
      for (const AskedAgain& asked : session.askedAgain) {
        writeErrorLine({"bst-draw: ", session.source, ":", decimal(asked.line),
                        ": passed over: ", asked.text});
      }
      // Lines passed over are reported but do not stop the drawing, unlike output that cannot be
      // told exactly.
      return true;
    case SessionKind::kSavedOutput:
    case SessionKind::kTerminalCopy:
      if (!read.unclear.empty()) {
        writeErrorLine({"bst-draw: ", session.source, ":", decimal(read.unclearLine),
                        ": bst-get-size's output, but ", read.unclear,
                        ", so the session cannot be told exactly; ", kKeepTheInput});
        return false;
      }
      writeErrorLine(
          {"bst-draw: ", session.source, ": ",
           read.kind == SessionKind::kSavedOutput
               ? "bst-get-size's output: drawing the "
               : "a terminal's copy of a bst-get-size session: drawing the ",
           count, valuesWord(session.values.size()),
           read.kind == SessionKind::kSavedOutput ? " its listings gained" : " typed in it"});
      return true;
  }
  return true;
}

// The whole input is read before anything is written, so that where it
// cannot be read, nothing goes to standard output.
ExitStatus readInput(const Options& options, Session& session) {
  const bool fromFile = options.file && *options.file != "-";
  session.source = fromFile ? *options.file : kStandardInput;
  int fd = STDIN_FILENO;
  if (fromFile) {
    fd = open(session.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // errno is read as an argument, before fail() writes its message and could change it.
      return fail(session.source, {}, errno);
    }
  }
  std::string text;
  // The result already holds the read's errno, so the close() below cannot disturb it.
  const int readError = readAll(fd, text);
  if (fromFile) {
    close(fd);
  }
  if (readError != 0) {
    return fail(session.source, ": read error", readError);
  }
  // Both calls refer to the same session: readSession() has filled in its values by the time
  // tellHowItWasRead() runs and counts them.
  return tellHowItWasRead(readSession(text, session), session) ? kExitSuccess : kExitFailure;
}

// ---- The picture ------------------------------------------------------------

ExitStatus stepOutOfRange(std::string_view option, std::size_t step, std::size_t steps) {
  // Steps count insertions, so five values have the six steps 0 to 5. The range is known only once
  // the input is read, yet a step beyond it still ends with the status for a wrong command line.
  writeErrorLine(
      {"bst-draw: ", option, " ", decimal(step), ": the session has steps 0 to ", decimal(steps)});
  return kExitUsage;
}

ExitStatus draw(const Options& options, const Session& session, std::string& out) {
  const std::size_t steps = session.values.size();
  if (options.svg) {
    const std::size_t step = options.svgStep.value_or(steps);
    if (step > steps) {
      return stepOutOfRange("--step", step, steps);
    }
    // first(step) is defined only up to the number of values, which the check above ensures. Step
    // 0 gives an empty span, the empty tree.
    appendSvgFile(out, layOut(std::span(session.values).first(step)), options.svgStep.has_value(),
                  options.dark ? Scheme::kDark : Scheme::kLight);
    return kExitSuccess;
  }
  std::size_t openAt = steps;
  if (options.openAt.named == StepChoice::Named::kFirst) {
    // "first" means the first insertion, not the empty tree, which is asked for with 0. A session
    // without values has no step 1, so it opens at 0.
    openAt = steps == 0 ? 0 : 1;
  } else if (options.openAt.named == StepChoice::Named::kNumber) {
    openAt = options.openAt.number;
    if (openAt > steps) {
      return stepOutOfRange("--open-at", openAt, steps);
    }
  }
  appendPage(out, session, openAt);
  return kExitSuccess;
}

// ---- Writing -----------------------------------------------------------------

// Writes a file whole or not at all: into a new file beside it, renamed
// over it once every byte is on the disk. The new file has the mode that
// creating it would give.
ExitStatus writeFile(const std::string& path, std::string_view text) {
  // The name is built before the file exists, and nothing after mkostemp() allocates, so exhausted
  // memory cannot leave a stray file behind. Staying in the same directory keeps the rename within
  // one file system, as rename(2) requires.
  std::string temporary = path + ".XXXXXX";
  // Replaces the six X's in `temporary` itself, which from here on is the name to rename or
  // unlink.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return fail(path, {}, errno);
  }
  // The mask can be read only by setting it, so the second call puts it back. mkostemp() creates
  // the file with mode 0600; with a mask of 022 the fchmod() below makes that 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  int error = OutputBuffer::writeAll(fd, text);
  if (error == 0 && (fchmod(fd, 0666 & ~mask) != 0 || fsync(fd) != 0)) {
    error = errno;
  }
  // Closed whatever happened before, but an earlier error is kept, as it is the one that explains
  // the failure.
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  // Comes last, after a successful close: until this call `path` is untouched, and any failure
  // above leaves an existing file as it was.
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(temporary.c_str());
    return fail(path, ": write error", error);
  }
  return kExitSuccess;
}

ExitStatus run(const Options& options) {
  // Asked before any input is read, so that nobody types in a whole session only to have the
  // picture refused.
  if (!options.output && isatty(STDOUT_FILENO) == 1) {
    return fail("standard output is a terminal, and the picture is not for it: redirect it, ",
                "as in bst-draw session.txt > tree.html, or name a file with -o FILE");
  }
  Session session;
  if (const ExitStatus status = readInput(options, session); status != kExitSuccess) {
    return status;
  }
  // The picture is finished in memory first, so a step out of range leaves both standard output
  // and the -o file alone.
  std::string out;
  if (const ExitStatus status = draw(options, session, out); status != kExitSuccess) {
    return status;
  }
  // "-" has no special meaning after -o: it names a file, unlike "-" as FILE.
  return options.output ? writeFile(std::string(*options.output), out) : writeOut(out);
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
    // Can still be reported with no memory left, since writeErrorLine() makes its line in an array
    // on the stack and writeAll() allocates nothing.
    return fail("memory exhausted");
  }
}
