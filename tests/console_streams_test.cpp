#include "console_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Both ends of a pipe, closed when the test ends.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds.data(), O_NONBLOCK), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  [[nodiscard]] std::string drain() const {
    std::string got;
    std::array<char, 4096> chunk{};
    for (ssize_t n; (n = read(fds[0], chunk.data(), chunk.size())) > 0;) {
      got.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return got;
  }

  std::array<int, 2> fds{-1, -1};
};

TEST(OutputBuffer, HoldsEverythingUntilFlushed) {
  const Pipe pipe;
  OutputBuffer buffer(pipe.fds[1]);
  std::ostream out(&buffer);
  const std::string longLine(30'000, 'x');  // still fits in the pipe
  out << "size = " << 3 << '\n' << longLine;
  EXPECT_EQ(pipe.drain(), "");
  out.flush();
  EXPECT_TRUE(out.good());
  EXPECT_EQ(pipe.drain(), "size = 3\n" + longLine);
  EXPECT_EQ(buffer.error(), 0);
}

TEST(OutputBuffer, KeepsTheReasonOfAFailedWrite) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const int closed = dup(full);
  close(closed);
  for (const auto& [fd, reason] : {std::pair{full, ENOSPC}, std::pair{closed, EBADF}}) {
    OutputBuffer buffer(fd);
    std::ostream out(&buffer);
    out << "lost" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.error(), reason);
  }
  close(full);
}

// Stand-ins for write(2), with results that no real file gives on demand.
std::string taken;
int calls = 0;

// Takes at most three bytes a call, as a slow device may.
ssize_t writeThreeBytes(int /*fd*/, const void* bytes, std::size_t count) {
  ++calls;
  const std::size_t took = std::min<std::size_t>(count, 3);
  taken.append(static_cast<const char*>(bytes), took);
  return static_cast<ssize_t>(took);
}

// Takes nothing and gives no reason, as some device and FUSE files do; a
// caller that kept asking would get an error in the end.
ssize_t writeNothing(int /*fd*/, const void* /*bytes*/, std::size_t /*count*/) {
  if (++calls > 100) {
    errno = EIO;
    return -1;
  }
  return 0;
}

TEST(OutputBuffer, HandsOverTheRestAfterAShortWrite) {
  taken.clear();
  calls = 0;
  OutputBuffer buffer(-1, writeThreeBytes);
  std::ostream out(&buffer);
  out << "Tree size = " << 12 << '\n' << std::flush;
  EXPECT_TRUE(out.good());
  EXPECT_EQ(taken, "Tree size = 12\n");
  EXPECT_EQ(calls, 5);
}

TEST(OutputBuffer, AWriteThatTakesNothingIsAFullDevice) {
  calls = 0;
  OutputBuffer buffer(-1, writeNothing);
  std::ostream out(&buffer);
  out << "lost" << std::flush;
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(buffer.error(), ENOSPC);
  EXPECT_EQ(calls, 1);
}

TEST(InputBuffer, ReadsAcrossManyRefills) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string text;
  for (int i = 0; i < 50'000; ++i) {
    text += std::to_string(i) + ' ';
  }
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::rewind(file);
  InputBuffer buffer(fileno(file));
  std::ostringstream read;
  read << &buffer;
  EXPECT_EQ(read.str(), text);
  EXPECT_EQ(buffer.error(), 0);
  std::fclose(file);
}

TEST(InputBuffer, KeepsTheReasonOfAFailedRead) {
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  InputBuffer buffer(directory);
  EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
  EXPECT_EQ(buffer.error(), EISDIR);
  close(directory);
}

// A terminal can deliver more input after an end of input (Ctrl-D);
// the buffer does not ask for it.
TEST(InputBuffer, EndOfInputIsFinal) {
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  InputBuffer buffer(terminal);
  ASSERT_EQ(write(controller, "\x04", 1), 1);
  EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
  ASSERT_EQ(write(controller, "5\n", 2), 2);
  EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
  EXPECT_EQ(buffer.error(), 0);
  close(controller);
  close(terminal);
}

}  // namespace
