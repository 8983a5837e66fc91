#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <initializer_list>
#include <limits>
#include <streambuf>
#include <string_view>
#include <vector>

// Buffers for standard input and output that work on the file descriptors
// directly and keep the reason why reading or writing stopped, which the
// standard streams cannot report: to them a failed read looks like the end
// of input.
//
// A descriptor may have been left non-blocking by whoever shares it, and
// then answers EAGAIN where a blocking one would wait. That is no failure:
// the buffers wait with poll(2) and carry on, and leave the flag alone,
// since the other holders of the descriptor rely on it.

// The call that waits for a descriptor to be ready: poll(2), or a stand-in
// with the same contract where a test scripts its answers.
using PollCall = int (*)(pollfd* fds, nfds_t count, int timeout);

// Holds everything written since the last flush and hands it to write(2)
// in one call when flushed. Growing instead of draining at a fixed size
// keeps the number of writes at one per flush, however long a line is.
// Where memory is exhausted and it cannot grow, it writes out what it
// holds instead, and a text longer than itself straight from the caller:
// output needs no memory beyond the buffer it starts with.
class OutputBuffer : public std::streambuf {
public:
  // The call that hands the bytes to the system: write(2), or a stand-in
  // with the same contract where a test needs a result that no real file
  // gives on demand.
  using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

  explicit OutputBuffer(int fd, WriteCall writeCall = &::write, PollCall pollCall = &::poll);
  ~OutputBuffer() override;

  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // The errno of the write (or the wait for one) that failed, or 0 while
  // writing works.
  [[nodiscard]] int error() const { return error_; }

  // Writes all of `bytes` to `fd` as a flush does, with nothing held: in
  // one write(2) where the descriptor takes them, again after an
  // interruption or a part, and after a wait where it is non-blocking and
  // full. 0, or the errno that stopped it. It allocates nothing.
  static int writeAll(int fd, std::string_view bytes);

protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

private:
  static constexpr std::size_t kInitialSize = std::size_t{64} * 1024;

  // A buffer of `size` bytes on write(2); writeAll()'s holds none.
  OutputBuffer(int fd, std::size_t size);

  bool grow(std::size_t count);
  bool putWithoutGrowing(const char* text, std::size_t size);
  void writeOut(const char* bytes, std::size_t count);
  void clearPutArea() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  // pbump() takes an int, so a count past its range takes more than one
  // step. This and clearPutArea() are defined here to be inlined into the
  // write path.
  void advance(std::size_t count) {
    constexpr auto kLargestStep = static_cast<std::size_t>(std::numeric_limits<int>::max());
    for (; count > kLargestStep; count -= kLargestStep) {
      pbump(static_cast<int>(kLargestStep));
    }
    pbump(static_cast<int>(count));
  }

  int fd_;
  WriteCall write_;
  PollCall poll_;
  int error_ = 0;
  std::vector<char> buffer_;
};

// Reads with read(2). The end of input is final: once read(2) has returned
// nothing or failed, it is not called again, so a terminal user ends the
// input with one Ctrl-D wherever the program is reading.
class InputBuffer : public std::streambuf {
public:
  // The call that takes bytes from the system: read(2), or a stand-in
  // with the same contract, as for OutputBuffer.
  using ReadCall = ssize_t (*)(int fd, void* bytes, std::size_t count);

  explicit InputBuffer(int fd, ReadCall readCall = &::read, PollCall pollCall = &::poll);

  // The errno of the read (or the wait for one) that failed, or 0 if none
  // did.
  [[nodiscard]] int error() const { return error_; }

protected:
  int_type underflow() override;

private:
  static constexpr std::size_t kSize = std::size_t{64} * 1024;

  int fd_;
  ReadCall read_;
  PollCall poll_;
  int error_ = 0;
  bool ended_ = false;
  std::vector<char> buffer_ = std::vector<char>(kSize);
};

// Puts these buffers under std::cin and std::cout for as long as it lives.
// std::cin stays tied to std::cout, so output is flushed before each read.
class ConsoleStreams {
public:
  ConsoleStreams();
  ~ConsoleStreams();

  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;

  InputBuffer input;
  OutputBuffer output;

private:
  std::streambuf* savedInput;
  std::streambuf* savedOutput;
};

// Writes the parts, then a line feed, as one line on standard error. It is
// made in a buffer of its own, since it may have to tell that memory is
// exhausted, and goes out in one write(2) where it can, so that it stays
// whole on a standard error that other processes write to as well. A line
// longer than the buffer is cut. Where standard error fails too, nothing
// is left to tell.
void writeErrorLine(std::initializer_list<std::string_view> parts);
