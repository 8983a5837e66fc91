#include "console_streams.h"

#include <unistd.h>

#include <cerrno>

OutputBuffer::OutputBuffer(int fd) : fd_(fd) {}

OutputBuffer::~OutputBuffer() { sync(); }

OutputBuffer::int_type OutputBuffer::overflow(int_type ch) {
  if (error_ != 0) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    pending_.push_back(traits_type::to_char_type(ch));
  }
  return traits_type::not_eof(ch);
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
  if (error_ != 0) {
    return 0;
  }
  pending_.append(text, static_cast<std::size_t>(count));
  return count;
}

int OutputBuffer::sync() {
  const char* next = pending_.data();
  std::size_t left = pending_.size();
  while (left > 0 && error_ == 0) {
    const ssize_t written = ::write(fd_, next, left);
    if (written >= 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
  pending_.clear();
  return error_ == 0 ? 0 : -1;
}

InputBuffer::InputBuffer(int fd) : fd_(fd) {}

InputBuffer::int_type InputBuffer::underflow() {
  while (!ended_) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
      return traits_type::to_int_type(buffer_[0]);
    }
    if (got == 0) {
      ended_ = true;
    } else if (errno != EINTR) {
      error_ = errno;
      ended_ = true;
    }
  }
  return traits_type::eof();
}

ConsoleStreams::ConsoleStreams()
    : input(STDIN_FILENO),
      output(STDOUT_FILENO),
      savedInput(std::cin.rdbuf(&input)),
      savedOutput(std::cout.rdbuf(&output)) {}

ConsoleStreams::~ConsoleStreams() {
  std::cout.rdbuf(savedOutput);
  std::cin.rdbuf(savedInput);
}
