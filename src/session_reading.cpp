#include "session_reading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "binary_tree.h"
#include "console_words.h"
#include "integer_input.h"

namespace {

// How bst-get-size's words read in a line once the white space at its end
// is cut, as a terminal's copy cuts it.
constexpr std::string_view trimmed(std::string_view words) {
  return words.substr(0, words.find_last_not_of(' ') + 1);
}

constexpr std::string_view kPromptLine = trimmed(words::kPrompt.substr(1));
constexpr std::string_view kRetryLine = trimmed(words::kRetry);
constexpr std::string_view kHeaderLine = "Printing Tree (Geeks) ****************";

constexpr std::string_view kLineEndSpace = " \t\r";

// ---- Lines compared as a terminal's copy keeps them ------------------------

// The lines of `text`, each without the white space at its end, and
// without the empty lines at the end of the text.
std::vector<std::string_view> trimmedLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    line.remove_suffix(line.size() - (line.find_last_not_of(kLineEndSpace) + 1));
    lines.push_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  return lines;
}

// The first line, from 0, where the two differ, if any does.
std::optional<std::size_t> firstDifference(std::span<const std::string_view> read,
                                           std::span<const std::string_view> made) {
  const auto [inRead, inMade] = std::ranges::mismatch(read, made);
  if (inRead == read.end() && inMade == made.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(inRead - read.begin());
}

// Whether any line begins as only bst-get-size's output does.
bool looksLikeOutput(std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    const std::string_view line = text.substr(start, text.find('\n', start) - start);
    for (const std::string_view words :
         {words::kTitle, kPromptLine, kRetryLine, kHeaderLine, words::kSize}) {
      if (line.starts_with(words)) {
        return true;
      }
    }
    start += line.size() + 1;
  }
  return false;
}

// ---- bst-get-size's output, made again -------------------------------------

// What bst-get-size writes for a session, by its own tree's printers, with
// standard output sent to a string meanwhile.
class MadeAgain {
public:
  MadeAgain() : saved_(std::cout.rdbuf(&text_)) {
    std::cout << words::kTitle << '\n' << words::kInsertHint << '\n' << words::kSizeHint << '\n';
    prompt();
  }
  ~MadeAgain() { std::cout.rdbuf(saved_); }
  MadeAgain(const MadeAgain&) = delete;
  MadeAgain& operator=(const MadeAgain&) = delete;

  void accepted(int value) {
    tree_.insert(value, nullptr);
    tree_.printTree(nullptr);
    tree_.printTreeGeeks(10, 0, '<', nullptr);
    std::cout << words::kSize << tree_.get_size(nullptr) << '\n';
    prompt();
  }
  void askedAgain() { std::cout << words::kRetry; }
  // The terminal's echo of a line typed.
  void typed(std::string_view line) { std::cout << line << '\n'; }
  // The line end that closes the last prompt when the input ends.
  std::string ended() {
    std::cout << '\n';
    return std::move(text_).str();
  }

private:
  static void prompt() { std::cout << words::kPrompt; }

  std::stringbuf text_;
  std::streambuf* saved_;
  BinaryTree tree_;
};

// ---- Input ------------------------------------------------------------------

// Reads the integers of `text` by bst-get-size's rule into `session`, and
// calls visit(line, accepted) after each entry, with the line it began on.
template <typename Visit>
void readEntries(std::string& text, Session& session, Visit visit) {
  TextSource source(text);
  IntegerInput input(source);
  for (;;) {
    switch (input.next()) {
      case IntegerInput::Kind::kInteger:
        session.values.push_back(input.value());
        visit(input.line(), true);
        break;
      case IntegerInput::Kind::kPassedOver:
        session.askedAgain.push_back(
            {session.values.size(), input.line(), std::string(input.passedOver())});
        visit(input.line(), false);
        break;
      case IntegerInput::Kind::kEnd:
        return;
    }
  }
}

// ---- Output read back ---------------------------------------------------------

// The values of a listing line such as "20, 30, 50," (its end cut).
std::optional<std::vector<int>> listing(std::string_view line) {
  std::vector<int> values;
  const char* at = line.data();
  const char* const end = line.data() + line.size();
  while (at != end) {
    int value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next == end || *next != ',') {
      return std::nullopt;
    }
    values.push_back(value);
    at = next + 1;
    if (at != end) {
      if (*at != ' ') {
        return std::nullopt;
      }
      ++at;
    }
  }
  if (values.empty()) {
    return std::nullopt;
  }
  return values;
}

// The value that `grown` holds beyond `before`, both in ascending order,
// where it holds exactly one more.
std::optional<int> gained(std::span<const int> before, std::span<const int> grown) {
  if (grown.size() != before.size() + 1 || !std::ranges::includes(grown, before)) {
    return std::nullopt;
  }
  const auto differs = std::ranges::mismatch(before, grown).in2;
  return *differs;
}

struct Unclear {
  std::string_view why;
  std::size_t line;  // from 0
};

// Reads the output's lines along bst-get-size's pattern: the banner, then
// after each prompt the messages asking again, the lines typed (in a
// terminal's copy), and a report or the end. The values are what each
// listing gained; each line asked again for is counted where it came.
class OutputReader {
public:
  explicit OutputReader(std::span<const std::string_view> lines) : lines_(lines) {}

  std::optional<Unclear> read(Session& session);
  [[nodiscard]] const std::vector<std::string_view>& typed() const { return typed_; }

private:
  std::optional<Unclear> readBanner();
  std::optional<Unclear> readPrompt();
  std::optional<Unclear> readAnswer(Session& session, bool& ended);
  std::optional<Unclear> readReport(std::span<const int> listed, Session& session);
  bool nextLine();
  // The line read last: past the end, the last one.
  [[nodiscard]] Unclear here(std::string_view why) const {
    return {why, std::min(at_, lines_.size() - 1)};
  }
  void skipSpace() {
    if (rest_.starts_with(' ')) {
      rest_.remove_prefix(1);
    }
  }

  std::span<const std::string_view> lines_;
  std::size_t at_ = 0;
  std::string_view rest_;  // of the line at_
  std::vector<int> listed_;
  std::vector<std::string_view> typed_;
};

bool OutputReader::nextLine() {
  if (++at_ >= lines_.size()) {
    return false;
  }
  rest_ = lines_[at_];
  return true;
}

std::optional<Unclear> OutputReader::read(Session& session) {
  if (std::optional<Unclear> unclear = readBanner()) {
    return unclear;
  }
  for (bool ended = false; !ended;) {
    if (std::optional<Unclear> unclear = readPrompt()) {
      return unclear;
    }
    if (std::optional<Unclear> unclear = readAnswer(session, ended)) {
      return unclear;
    }
  }
  return std::nullopt;
}

std::optional<Unclear> OutputReader::readBanner() {
  const std::array<std::string_view, 3> banner{words::kTitle, trimmed(words::kInsertHint),
                                               words::kSizeHint};
  if (lines_.size() < banner.size() || !std::ranges::equal(lines_.first(banner.size()), banner)) {
    return Unclear{
        "its first line is not bst-get-size's banner (a cut start, or a line copied with it)", 0};
  }
  at_ = banner.size() - 1;
  return std::nullopt;
}

// The empty line and the prompt that follow the banner and each report.
std::optional<Unclear> OutputReader::readPrompt() {
  if (!nextLine() || !rest_.empty() || !nextLine()) {
    return here("it ends here, cut short");
  }
  if (!rest_.starts_with(kPromptLine)) {
    return here("a prompt for the next value stands here in bst-get-size's output");
  }
  rest_.remove_prefix(kPromptLine.size());
  skipSpace();
  return std::nullopt;
}

// What follows a prompt: messages asking again and lines typed, up to the
// report of the value accepted, or to the end.
std::optional<Unclear> OutputReader::readAnswer(Session& session, bool& ended) {
  for (;;) {
    if (rest_.starts_with(kRetryLine)) {
      session.askedAgain.push_back({listed_.size(), 0, {}});
      rest_.remove_prefix(kRetryLine.size());
      skipSpace();
      continue;
    }
    if (rest_.empty() && at_ + 1 == lines_.size()) {
      ended = true;
      return std::nullopt;
    }
    if (at_ + 1 < lines_.size() && lines_[at_ + 1] == kHeaderLine) {
      if (const std::optional<std::vector<int>> listed = listing(rest_)) {
        return readReport(*listed, session);
      }
    }
    typed_.push_back(rest_);
    if (!nextLine()) {
      return here("it ends here, cut short");
    }
  }
}

// A listing, the diagram and the size: the diagram is left to the check
// that makes the output again.
std::optional<Unclear> OutputReader::readReport(std::span<const int> listed, Session& session) {
  const std::optional<int> value = gained(listed_, listed);
  if (!value) {
    return here("its listing does not grow by one value");
  }
  session.values.push_back(*value);
  listed_.assign(listed.begin(), listed.end());
  while (nextLine()) {
    if (rest_.starts_with(words::kSize)) {
      return std::nullopt;
    }
  }
  return here("it ends here, cut short");
}

std::string madeFromSaved(const Session& session) {
  MadeAgain made;
  auto asked = session.askedAgain.begin();
  for (std::size_t step = 0;; ++step) {
    for (; asked != session.askedAgain.end() && asked->before == step; ++asked) {
      made.askedAgain();
    }
    if (step == session.values.size()) {
      return made.ended();
    }
    made.accepted(session.values[step]);
  }
}

// The session of a terminal's copy is its lines typed, read as input; the
// terminal shows each line as it is typed, so it stands before whatever
// the program wrote for it.
std::string readTyped(std::span<const std::string_view> lines, Session& session) {
  std::string typed;
  for (const std::string_view line : lines) {
    typed.append(line).push_back('\n');
  }
  MadeAgain made;
  std::size_t echoed = 0;
  readEntries(typed, session, [&](std::size_t line, bool accepted) {
    for (; echoed < line; ++echoed) {
      made.typed(lines[echoed]);
    }
    if (accepted) {
      made.accepted(session.values.back());
    } else {
      made.askedAgain();
    }
  });
  for (; echoed < lines.size(); ++echoed) {
    made.typed(lines[echoed]);
  }
  return made.ended();
}

SessionRead readOutput(std::span<const std::string_view> lines, Session& session) {
  OutputReader reader(lines);
  if (const std::optional<Unclear> unclear = reader.read(session)) {
    return {SessionKind::kSavedOutput, unclear->why, unclear->line + 1};
  }
  const bool copied = std::ranges::any_of(reader.typed(), [](auto line) { return !line.empty(); });
  std::string made;
  if (copied) {
    session.values.clear();
    session.askedAgain.clear();
    made = readTyped(reader.typed(), session);
  } else {
    made = madeFromSaved(session);
  }
  const SessionKind kind = copied ? SessionKind::kTerminalCopy : SessionKind::kSavedOutput;
  if (const std::optional<std::size_t> line = firstDifference(lines, trimmedLines(made))) {
    return {kind, "bst-get-size does not write this line there", *line + 1};
  }
  return {kind, {}, 0};
}

}  // namespace

SessionRead readSession(std::string& text, Session& session) {
  if (looksLikeOutput(text)) {
    return readOutput(trimmedLines(text), session);
  }
  readEntries(text, session, [](std::size_t, bool) {});
  return {SessionKind::kInput, {}, 0};
}
