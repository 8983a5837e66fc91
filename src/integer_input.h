#pragma once

// The reading rule of both programs, bst-get-size and bst-draw: which
// integers the input holds, and which lines are passed over.
//
// White space is skipped, line feeds and empty lines included. Then an
// optional sign and decimal digits make an integer, up to the first byte
// that cannot go on with it, which stays unread: so "3.7" gives 3, and the
// next read sees ".7". Where no digit follows, or the number lies outside
// the range of int, the rest of that line is passed over, its line feed
// included. This is what formatted extraction of an int from a stream
// does, written out so that the text passed over and its line are known.
//
// A failed read ends the input as its end would, but just before the
// number or the rest of a line that it cut off, since those may go on in
// input that was never read: nothing is taken from them.

#include <array>
#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

#include "console_streams.h"

// Text already in memory as a stream buffer, which no read can cut short.
class TextSource : public std::streambuf {
public:
  explicit TextSource(std::string& text) {
    setg(text.data(), text.data(), text.data() + text.size());
  }
};

class IntegerInput {
public:
  explicit IntegerInput(InputBuffer& source) : source_(source), failing_(&source) {}
  explicit IntegerInput(TextSource& text) : source_(text) {}

  enum class Kind {
    kInteger,     // value() is the next integer
    kPassedOver,  // the rest of a line was passed over; passedOver() shows it
    kEnd,         // the input has ended, or a read failed
  };

  // Reads up to the next integer, or to the end of the next line passed
  // over, or to the end of the input.
  Kind next();

  [[nodiscard]] int value() const { return value_; }

  // The line, counted from 1, on which the last integer or passed-over text
  // began.
  [[nodiscard]] std::size_t line() const { return line_; }

  // The start of the text last passed over, without its line end; a long
  // one is cut, ending in "...". Valid until the next call of next().
  [[nodiscard]] std::string_view passedOver() const { return {shown_.data(), shownSize_}; }

private:
  static constexpr std::size_t kShownSize = 64;

  bool skipWhiteSpace();
  bool takeInteger();
  void passOverRestOfLine();
  void show(char byte);
  [[nodiscard]] bool cutByFailedRead() const;

  std::streambuf& source_;
  const InputBuffer* failing_ = nullptr;  // where a read can fail
  std::size_t lineAhead_ = 1;             // the line of the next byte
  std::size_t line_ = 1;
  int value_ = 0;
  std::array<char, kShownSize> shown_{};
  std::size_t shownSize_ = 0;
  bool shownCut_ = false;
  bool ended_ = false;  // a look ahead found the end of the input
};
