#include "console_streams.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <new>
#include <string_view>

namespace {

// POSIX lets the two differ; on Linux they are one value.
bool wouldBlock(int error) {
#if EWOULDBLOCK != EAGAIN
  if (error == EWOULDBLOCK) {
    return true;
  }
#endif
  return error == EAGAIN;
}

// Waits until `fd` is ready for `events`. Whatever poll(2) then reports,
// ready, hung up or in error, the caller simply tries again and the
// read(2) or write(2) itself tells which. 0, or the errno of a poll that
// failed. Kept out of line: inlined, its pollfd would bring the stack
// protector's check into every flush.
[[gnu::noinline]] int waitUntilReady(int fd, short events, PollCall poll) {
  pollfd request{.fd = fd, .events = events, .revents = 0};
  while (poll(&request, 1, -1) < 0) {
    if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// What the errno of a failed read(2) or write(2) on `fd` means: 0 to call
// it again, now (an interruption) or once `fd` is ready for `events` (a
// non-blocking descriptor with nothing to give or no room yet); else the
// error that ends the transfer.
int retryOrError(int fd, short events, PollCall poll) {
  const int error = errno;
  if (error == EINTR) {
    return 0;
  }
  if (wouldBlock(error)) {
    return waitUntilReady(fd, events, poll);
  }
  return error;
}

}  // namespace

OutputBuffer::OutputBuffer(int fd, WriteCall writeCall, PollCall pollCall)
    : fd_(fd), write_(writeCall), poll_(pollCall), buffer_(kInitialSize) {
  clearPutArea();
}

OutputBuffer::OutputBuffer(int fd, std::size_t size)
    : fd_(fd), write_(&::write), poll_(&::poll), buffer_(size) {
  clearPutArea();
}

OutputBuffer::~OutputBuffer() { sync(); }

// Always inlined, so that a flush runs this loop without a call of its
// own, which cost sync() a quarter more instructions.
[[gnu::always_inline]] inline void OutputBuffer::writeOut(const char* bytes, std::size_t count) {
  while (count > 0 && error_ == 0) {
    const ssize_t written = write_(fd_, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written == 0) {
      // Nothing taken and no reason given: calling again would loop for
      // ever. Like the GNU tools, take it for a full device.
      error_ = ENOSPC;
    } else {
      error_ = retryOrError(fd_, POLLOUT, poll_);
    }
  }
}

int OutputBuffer::writeAll(int fd, std::string_view bytes) {
  OutputBuffer unbuffered(fd, std::size_t{0});
  unbuffered.writeOut(bytes.data(), bytes.size());
  return unbuffered.error_;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type ch) {
  if (error_ != 0) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    // For want of memory to grow, the buffer is emptied instead.
    if (!grow(1) && sync() != 0) {
      return traits_type::eof();
    }
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
  if (error_ != 0) {
    return 0;
  }
  const auto size = static_cast<std::size_t>(count);
  if (epptr() - pptr() < count && !grow(size)) {
    return putWithoutGrowing(text, size) ? count : 0;
  }
  std::memcpy(pptr(), text, size);
  advance(size);
  return count;
}

int OutputBuffer::sync() {
  writeOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  clearPutArea();
  return error_ == 0 ? 0 : -1;
}

// For want of memory to grow: what the buffer holds goes out, and then it
// takes the text, or the text goes out straight away where it is longer
// than the buffer. Out of line, so that the usual path stays as short.
[[gnu::noinline]] bool OutputBuffer::putWithoutGrowing(const char* text, std::size_t size) {
  if (sync() != 0) {
    return false;
  }
  if (size <= buffer_.size()) {
    std::memcpy(pptr(), text, size);
    advance(size);
  } else {
    writeOut(text, size);
  }
  return error_ == 0;
}

// Grows the buffer, keeping what it holds, so that `count` more bytes fit.
// False, with nothing changed, where there is no memory for it.
bool OutputBuffer::grow(std::size_t count) {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  try {
    buffer_.resize(std::max(2 * buffer_.size(), pending + count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  clearPutArea();
  advance(pending);
  return true;
}

InputBuffer::InputBuffer(int fd, ReadCall readCall, PollCall pollCall)
    : fd_(fd), read_(readCall), poll_(pollCall) {}

InputBuffer::int_type InputBuffer::underflow() {
  while (!ended_) {
    const ssize_t got = read_(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
      return traits_type::to_int_type(buffer_[0]);
    }
    if (got == 0) {
      ended_ = true;
    } else {
      error_ = retryOrError(fd_, POLLIN, poll_);
      ended_ = error_ != 0;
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

void writeErrorLine(std::initializer_list<std::string_view> parts) {
  std::array<char, 4096> line{};
  std::size_t size = 0;
  for (const std::string_view part : parts) {
    size += part.copy(line.data() + size, line.size() - 1 - size);
  }
  line[size++] = '\n';
  OutputBuffer::writeAll(STDERR_FILENO, {line.data(), size});
}
