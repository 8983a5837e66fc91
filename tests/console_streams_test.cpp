#include "console_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "failing_new.h"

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

// "lost" flushed through a stream on the buffer: the error kept, or -1
// where the stream did not go bad.
int flushedError(int fd) {
  OutputBuffer buffer(fd);
  std::ostream out(&buffer);
  out << "lost" << std::flush;
  return out.bad() ? buffer.error() : -1;
}

// "lost" handed to the system with nothing held, as error messages are.
int writeAllError(int fd) { return OutputBuffer::writeAll(fd, "lost"); }

TEST(OutputBuffer, KeepsTheReasonOfAFailedWrite) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const int closed = dup(full);
  close(closed);
  struct FailureCase {
    const char* name;
    int (*write)(int fd);
    int fd;
    int reason;
  };
  for (const FailureCase& test :
       {FailureCase{"a flush to a full device", flushedError, full, ENOSPC},
        FailureCase{"a flush to a closed descriptor", flushedError, closed, EBADF},
        FailureCase{"writeAll to a full device", writeAllError, full, ENOSPC},
        FailureCase{"writeAll to a closed descriptor", writeAllError, closed, EBADF}}) {
    EXPECT_EQ(test.write(test.fd), test.reason) << test.name;
  }
  close(full);
}

// Stand-ins for write(2), read(2) and poll(2) that answer from one
// script, in the order of the calls, with results that no real file gives
// on demand. A call past the script's end fails with EIO, so that a buffer
// which keeps asking where it should have stopped fails its test at once
// instead of looping.
struct Answer {
  ssize_t result;  // bytes taken or given (at most), 0, or -1; for poll, 1 or -1
  int error = 0;   // errno with a result of -1; set beforehand with 0
};

std::vector<Answer> script;
std::size_t calls = 0;
std::string taken;               // what the write stand-in was given
std::string supplied;            // what the read stand-in gives, front first
std::vector<pollfd> waits;       // what the poll stand-in was asked to wait for
constexpr int kScriptedFd = 42;  // the descriptor the buffers are given

Answer nextAnswer() {
  const Answer answer = calls < script.size() ? script[calls] : Answer{-1, EIO};
  ++calls;
  errno = answer.error;
  return answer;
}

void startScript(std::vector<Answer> answers, std::string toSupply = "") {
  script = std::move(answers);
  calls = 0;
  taken.clear();
  supplied = std::move(toSupply);
  waits.clear();
}

ssize_t scriptedWrite(int /*fd*/, const void* bytes, std::size_t count) {
  const Answer answer = nextAnswer();
  if (answer.result <= 0) {
    return answer.result;
  }
  const std::size_t took = std::min(count, static_cast<std::size_t>(answer.result));
  taken.append(static_cast<const char*>(bytes), took);
  return static_cast<ssize_t>(took);
}

ssize_t scriptedRead(int /*fd*/, void* bytes, std::size_t count) {
  const Answer answer = nextAnswer();
  if (answer.result <= 0) {
    return answer.result;
  }
  const std::size_t gave =
      std::min({count, static_cast<std::size_t>(answer.result), supplied.size()});
  supplied.copy(static_cast<char*>(bytes), gave);
  supplied.erase(0, gave);
  return static_cast<ssize_t>(gave);
}

// Reports the descriptor ready in every way at once, hung up and in error
// too: whatever it says, the buffer must simply try again.
int scriptedPoll(pollfd* fds, nfds_t count, int timeout) {
  EXPECT_EQ(count, 1U);
  EXPECT_EQ(timeout, -1);
  waits.push_back(fds[0]);
  const Answer answer = nextAnswer();
  if (answer.result > 0) {
    fds[0].revents = static_cast<short>(fds[0].events | POLLERR | POLLHUP);
  }
  return static_cast<int>(answer.result);
}

// True when every wait was for `events` on the buffer's own descriptor.
bool waitedOnlyFor(short events) {
  return std::ranges::all_of(waits, [events](const pollfd& wait) {
    return wait.fd == kScriptedFd && wait.events == events;
  });
}

constexpr ssize_t kAll = std::numeric_limits<ssize_t>::max();

// A script of answers, what gets through with them and the error kept.
struct ScriptCase {
  const char* name;
  std::vector<Answer> answers;
  std::string passed;
  int error;
};

// One flush of "Tree size = 12\n" against each kind of answer.
TEST(OutputBuffer, FlushesThroughEveryAnswerOfWrite) {
  const std::string text = "Tree size = 12\n";
  const std::vector<ScriptCase> cases{
      {"three bytes a call, as a slow device may", {{3}, {3}, {3}, {3}, {3}}, text, 0},
      {"an interrupted call, then all", {{-1, EINTR}, {kAll}}, text, 0},
      {"an error below EINTR", {{-1, EPERM}}, "", EPERM},
      {"an error after part of it", {{5}, {-1, ENOSPC}}, "Tree ", ENOSPC},
      // As some device and FUSE files do: asking again would never end.
      {"nothing taken and no reason given", {{0}}, "", ENOSPC},
      // A non-blocking descriptor with no room: wait, then go on.
      {"no room yet, a wait, then all", {{-1, EAGAIN}, {1}, {kAll}}, text, 0},
      {"part, no room yet, a wait, then the rest", {{5}, {-1, EWOULDBLOCK}, {1}, {kAll}}, text, 0},
      {"an interrupted wait, waited again", {{-1, EAGAIN}, {-1, EINTR}, {1}, {kAll}}, text, 0},
      {"no room yet, then an error", {{-1, EAGAIN}, {1}, {-1, EPIPE}}, "", EPIPE},
      {"a wait that fails", {{-1, EAGAIN}, {-1, ENOMEM}}, "", ENOMEM},
  };
  for (const ScriptCase& test : cases) {
    startScript(test.answers);
    OutputBuffer buffer(kScriptedFd, scriptedWrite, scriptedPoll);
    std::ostream out(&buffer);
    out << "Tree size = " << 12 << '\n' << std::flush;
    EXPECT_EQ(taken, test.passed) << test.name;
    EXPECT_EQ(buffer.error(), test.error) << test.name;
    EXPECT_EQ(out.bad(), test.error != 0) << test.name;
    EXPECT_EQ(calls, test.answers.size()) << test.name;
    EXPECT_TRUE(waitedOnlyFor(POLLOUT)) << test.name;
  }
}

// Lets a test see how much room is left before the buffer must grow.
class ExposedOutputBuffer : public OutputBuffer {
public:
  using OutputBuffer::OutputBuffer;
  [[nodiscard]] std::size_t room() const { return static_cast<std::size_t>(epptr() - pptr()); }
};

// Where the first difference is, rather than two strings of many KiB.
std::string firstDifference(const std::string& got, const std::string& expected) {
  const auto [ours, theirs] = std::ranges::mismatch(got, expected);
  if (ours == got.end() && theirs == expected.end()) {
    return "";
  }
  const auto at = static_cast<std::size_t>(ours - got.begin());
  return "first difference at byte " + std::to_string(at) + " of " + std::to_string(got.size()) +
         " (expected " + std::to_string(expected.size()) + "): got \"" + got.substr(at, 20) +
         "\", expected \"" + expected.substr(at, 20) + "\"";
}

// Output up to the buffer's end and past it, by sputn and by sputc: it
// grows, keeps what it held, and hands it all over in one write, when
// flushed or else when it goes.
TEST(OutputBuffer, GrowsAtTheEndOfItsRoom) {
  struct Piece {
    bool bySputc;                  // a line feed; else by sputn, as large as the room left
    std::size_t buffersMore = 0;   // plus this many times the whole buffer
    std::ptrdiff_t bytesMore = 0;  // plus this many bytes
  };
  const Piece lineFeed{true};
  struct GrowthCase {
    const char* name;
    std::vector<Piece> pieces;
    bool leftToTheDestructor = false;  // else flushed with pubsync
  };
  const std::vector<GrowthCase> cases{
      {"the room filled exactly, then a line feed", {{false}, lineFeed}},
      {"a piece that just fits after a short one", {{false, 0, -3}, {false}, lineFeed}},
      {"a piece one byte larger than the room", {{false, 0, -3}, {false, 0, 1}, {false}}},
      {"one piece larger than three whole buffers", {{false, 3, 5}, lineFeed}},
      {"a piece past the room, never flushed", {{false, 0, -3}, {false, 0, 10}, lineFeed}, true},
  };
  for (const GrowthCase& test : cases) {
    startScript({{kAll}});
    auto buffer = std::make_unique<ExposedOutputBuffer>(-1, scriptedWrite);
    std::string expected;
    for (const Piece& piece : test.pieces) {
      if (piece.bySputc) {
        EXPECT_EQ(buffer->sputc('\n'), '\n') << test.name;
        expected += '\n';
        continue;
      }
      const std::size_t room = buffer->room();
      const std::size_t size = room + piece.buffersMore * (expected.size() + room) +
                               static_cast<std::size_t>(piece.bytesMore);
      std::string text(size, '\0');
      for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + (expected.size() + i) % 26);
      }
      EXPECT_EQ(buffer->sputn(text.data(), static_cast<std::streamsize>(size)),
                static_cast<std::streamsize>(size))
          << test.name;
      expected += text;
    }
    EXPECT_EQ(calls, 0U) << test.name;
    if (test.leftToTheDestructor) {
      buffer.reset();
    } else {
      EXPECT_EQ(buffer->pubsync(), 0) << test.name;
      EXPECT_EQ(buffer->error(), 0) << test.name;
    }
    EXPECT_EQ(firstDifference(taken, expected), "") << test.name;
    EXPECT_EQ(calls, 1U) << test.name;
  }
}

// Where memory is exhausted and the buffer cannot grow, it writes out what
// it holds and takes the rest, or writes a text longer than itself
// straight away: every byte in order, and nothing lost. A piece that fits
// in the whole buffer is held, never written out on its own.
TEST(OutputBuffer, WritesOutWhatItHoldsWhereItCannotGrow) {
  startScript({{kAll}, {kAll}, {kAll}, {kAll}, {kAll}, {kAll}, {kAll}});
  ExposedOutputBuffer buffer(-1, scriptedWrite);
  const std::size_t room = buffer.room();
  const std::string almostFull(room - 3, 'a');
  const std::string tooLong(10, 'b');
  const std::string longerThanTheBuffer(3 * room + 5, 'c');
  const std::string full(room, 'd');
  const std::string oneByte(1, 'e');
  const std::string fullAgain(room, 'f');
  const std::vector<const std::string*> pieces{&almostFull, &tooLong, &longerThanTheBuffer,
                                               &full,       &oneByte, &fullAgain};
  taken.reserve(7 * room);  // so that the write stand-in allocates nothing
  std::vector<std::streamsize> put;
  put.reserve(pieces.size());
  std::vector<std::size_t> writes;  // the count of writes after each piece
  writes.reserve(pieces.size());
  int lineFeed = 0;
  std::size_t writesAfterTheLineFeed = 0;
  int synced = 0;
  long asked = 0;
  {
    const failing_new::Scope noMemory;
    for (const std::string* text : pieces) {
      put.push_back(buffer.sputn(text->data(), static_cast<std::streamsize>(text->size())));
      writes.push_back(calls);
    }
    lineFeed = buffer.sputc('\n');  // at the end of the room
    writesAfterTheLineFeed = calls;
    synced = buffer.pubsync();
    asked = noMemory.asked();
  }
  std::vector<std::streamsize> sizes;
  std::string expected;
  for (const std::string* text : pieces) {
    sizes.push_back(static_cast<std::streamsize>(text->size()));
    expected += *text;
  }
  EXPECT_EQ(put, sizes);
  // Each piece that does not fit writes out what was held before it; the
  // long text then goes out on its own, and a piece as large as the whole
  // buffer is held.
  EXPECT_EQ(writes, (std::vector<std::size_t>{0, 1, 3, 3, 4, 5}));
  EXPECT_EQ(lineFeed, '\n');
  EXPECT_EQ(writesAfterTheLineFeed, 6U);
  EXPECT_EQ(synced, 0);
  EXPECT_EQ(firstDifference(taken, expected + "\n"), "");
  EXPECT_EQ(calls, 7U);
  EXPECT_EQ(asked, 5);  // each time it would have grown
  EXPECT_EQ(buffer.error(), 0);
}

// Where a write fails and there is no memory to grow, each call answers
// what it took, which is nothing: sputc EOF and sputn 0, however long the
// text. Nothing of it is held, and nothing is taken after the failure.
TEST(OutputBuffer, AnswersNothingTakenWhereItCanNeitherGrowNorWrite) {
  struct Step {
    bool bySputc;                  // a line feed; else by sputn
    std::size_t buffers = 0;       // as many bytes as this many whole buffers
    std::ptrdiff_t bytesMore = 0;  // plus this many
    bool takes = false;            // else it fails, or comes after the failure
  };
  struct AnswerCase {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<AnswerCase> cases{
      {"a line feed at the end of the room", {{false, 1, 0, true}, {true}}},
      {"a short piece past the end of the room", {{false, 1, -3, true}, {false, 0, 10}}},
      {"a text longer than the buffer", {{false, 3, 5}}},
      {"a short piece after the failure", {{false, 1, -3, true}, {false, 0, 10}, {false, 0, 10}}},
  };
  constexpr auto kEof = std::char_traits<char>::eof();
  for (const AnswerCase& test : cases) {
    startScript({{-1, ENOSPC}});
    ExposedOutputBuffer buffer(-1, scriptedWrite);
    const std::size_t whole = buffer.room();
    const std::string text(4 * whole, 'x');
    std::vector<std::streamsize> sizes;  // of each sputn's text
    std::vector<std::streamsize> expected;
    for (const Step& step : test.steps) {
      sizes.push_back(static_cast<std::streamsize>(step.buffers * whole) + step.bytesMore);
      if (step.bySputc) {
        expected.push_back(step.takes ? '\n' : kEof);
      } else {
        expected.push_back(step.takes ? sizes.back() : 0);
      }
    }
    std::vector<std::streamsize> answers;
    answers.reserve(test.steps.size());
    {
      const failing_new::Scope noMemory;
      for (std::size_t i = 0; i < test.steps.size(); ++i) {
        answers.push_back(test.steps[i].bySputc ? buffer.sputc('\n')
                                                : buffer.sputn(text.data(), sizes[i]));
      }
    }
    EXPECT_EQ(answers, expected) << test.name;
    EXPECT_EQ(whole - buffer.room(), 0U) << test.name << ": bytes held after the failure";
    EXPECT_EQ(buffer.pubsync(), -1) << test.name;
    EXPECT_EQ(buffer.error(), ENOSPC) << test.name;
    EXPECT_EQ(calls, 1U) << test.name;
  }
}

// Once a write has failed, the buffer takes nothing more, and says so.
TEST(OutputBuffer, TakesNothingAfterAFailedWrite) {
  startScript({{-1, EIO}});
  ExposedOutputBuffer buffer(-1, scriptedWrite);
  ASSERT_EQ(buffer.sputc('x'), 'x');
  ASSERT_EQ(buffer.pubsync(), -1);
  EXPECT_EQ(buffer.sputn("lost", 4), 0);
  for (std::size_t room = buffer.room(); room > 0; --room) {
    buffer.sputc('x');
  }
  EXPECT_EQ(buffer.sputc('x'), std::char_traits<char>::eof());
  EXPECT_EQ(buffer.pubsync(), -1);
  EXPECT_EQ(buffer.error(), EIO);
  EXPECT_EQ(calls, 1U);
}

TEST(InputBuffer, ReadsThroughEveryAnswerOfRead) {
  const std::vector<ScriptCase> cases{
      {"an interrupted call, then the input", {{-1, EINTR}, {kAll}, {0}}, "12\n", 0},
      {"an error below EINTR", {{-1, EPERM}}, "", EPERM},
      {"an error after part of it", {{3}, {-1, ECONNRESET}}, "12\n", ECONNRESET},
      // errno is left over from an earlier call: the end is no error.
      {"the end, with errno already set", {{0, EIO}}, "", 0},
      // A non-blocking descriptor with nothing to give yet: wait, then go on.
      {"nothing yet, a wait, then the input", {{-1, EAGAIN}, {1}, {kAll}, {0}}, "12\n", 0},
      {"part, nothing yet, a wait, then the rest",
       {{2}, {-1, EWOULDBLOCK}, {1}, {kAll}, {0}},
       "12\n",
       0},
      {"an interrupted wait, waited again",
       {{-1, EAGAIN}, {-1, EINTR}, {1}, {kAll}, {0}},
       "12\n",
       0},
      {"nothing yet, then an error", {{-1, EAGAIN}, {1}, {-1, ECONNRESET}}, "", ECONNRESET},
      {"a wait that fails", {{-1, EAGAIN}, {-1, ENOMEM}}, "", ENOMEM},
  };
  for (const ScriptCase& test : cases) {
    startScript(test.answers, "12\n");
    InputBuffer buffer(kScriptedFd, scriptedRead, scriptedPoll);
    std::ostringstream read;
    for (int ch; (ch = buffer.sbumpc()) != std::char_traits<char>::eof();) {
      read.put(static_cast<char>(ch));
    }
    EXPECT_EQ(read.str(), test.passed) << test.name;
    EXPECT_EQ(buffer.error(), test.error) << test.name;
    EXPECT_EQ(calls, test.answers.size()) << test.name;
    EXPECT_TRUE(waitedOnlyFor(POLLIN)) << test.name;
  }
}

TEST(InputBuffer, ReadsAcrossManyRefills) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string text;
  for (int i = 0; i < 50'000; ++i) {
    text += std::to_string(i) + ' ';
  }
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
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

// std::cin and std::cout read and write through the program's buffers
// while it lives, std::cin still tied to std::cout, and through their own
// again after it.
TEST(ConsoleStreams, LendsItsBuffersToTheStandardStreams) {
  std::streambuf* const input = std::cin.rdbuf();
  std::streambuf* const output = std::cout.rdbuf();
  {
    const ConsoleStreams console;
    EXPECT_EQ(std::cin.rdbuf(), &console.input);
    EXPECT_EQ(std::cout.rdbuf(), &console.output);
    EXPECT_EQ(std::cin.tie(), &std::cout);
  }
  EXPECT_EQ(std::cin.rdbuf(), input);
  EXPECT_EQ(std::cout.rdbuf(), output);
}

}  // namespace
