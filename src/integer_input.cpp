#include "integer_input.h"

#include <cstdint>
#include <streambuf>

namespace {

constexpr std::streambuf::int_type kEnd = std::streambuf::traits_type::eof();

// White space as the "C" locale has it: space, \t, \n, \v, \f and \r.
bool isWhiteSpace(std::streambuf::int_type byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

bool isDigit(std::streambuf::int_type byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

IntegerInput::Kind IntegerInput::next() {
  shownSize_ = 0;
  shownCut_ = false;
  if (!skipWhiteSpace()) {
    return Kind::kEnd;
  }
  line_ = lineAhead_;
  const bool taken = takeInteger();
  if (!taken) {
    passOverRestOfLine();
  }
  if (cutByFailedRead()) {
    return Kind::kEnd;
  }
  return taken ? Kind::kInteger : Kind::kPassedOver;
}

// Each byte is looked at before it is taken, as the stream's extraction
// does: reading goes no further than the input that decides.
bool IntegerInput::skipWhiteSpace() {
  for (auto byte = source_.sgetc();; byte = source_.snextc()) {
    if (byte == kEnd) {
      ended_ = true;
      return false;
    }
    if (!isWhiteSpace(byte)) {
      return true;
    }
    if (byte == '\n') {
      ++lineAhead_;
    }
  }
}

// Takes a sign and the digits after it, which belong to the text passed
// over where they make no int. The magnitude stops growing once past the
// range, so that any number of digits fits.
bool IntegerInput::takeInteger() {
  constexpr std::uint64_t kPastRange = std::uint64_t{1} << 32U;
  auto byte = source_.sgetc();
  const bool negative = byte == '-';
  if (byte == '-' || byte == '+') {
    show(static_cast<char>(byte));
    byte = source_.snextc();
  }
  bool anyDigit = false;
  std::uint64_t magnitude = 0;
  for (; isDigit(byte); byte = source_.snextc()) {
    show(static_cast<char>(byte));
    anyDigit = true;
    if (magnitude < kPastRange) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(byte - '0');
    }
  }
  if (byte == kEnd) {
    ended_ = true;
  }
  const std::uint64_t largest = negative ? std::uint64_t{1} << 31U : (std::uint64_t{1} << 31U) - 1;
  if (!anyDigit || magnitude > largest) {
    return false;
  }
  // Two's complement, as C++20 defines the conversion.
  value_ = static_cast<int>(static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude));
  return true;
}

// Up to and with the line feed, which is taken without looking past it:
// the next line may not have been typed yet.
void IntegerInput::passOverRestOfLine() {
  for (auto byte = source_.sgetc();; byte = source_.snextc()) {
    if (byte == kEnd) {
      ended_ = true;
      break;
    }
    if (byte == '\n') {
      source_.sbumpc();
      ++lineAhead_;
      break;
    }
    show(static_cast<char>(byte));
  }
  while (!shownCut_ && shownSize_ > 0 && isWhiteSpace(shown_[shownSize_ - 1])) {
    --shownSize_;
  }
  if (shownCut_) {
    shownSize_ += std::string_view("...").copy(shown_.data() + shownSize_, 3);
  }
}

void IntegerInput::show(char byte) {
  if (shownSize_ < kShownSize - 3) {
    shown_[shownSize_++] = byte;
  } else {
    shownCut_ = true;
  }
}

bool IntegerInput::cutByFailedRead() const {
  return ended_ && failing_ != nullptr && failing_->error() != 0;
}
