// Measures bst-get-size against the floor of its output.
//
// The program's output is fixed byte for byte, and so are its flush points
// (one write(2) each), so the kernel's share of the time is fixed too. The
// floor is that share alone: a process that makes the program's writes, at
// the recorded lengths, from one constant buffer (the kernel's cost does
// not depend on the bytes' values). Everything the program spends above it
// is its own work: formatting, walking and stream overhead. Both are also
// timed on empty input, which is the cost of starting and ending a process
// of each kind; a short session's ratio is read against those.
//
// usage: session_bench PROGRAM [RUNS]

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "binary_tree.h"
#include "process_timing.h"

namespace {

struct Session {
  const char* name;
  std::string input;
};

std::string lines(const std::vector<int>& values) {
  std::string input;
  for (const int value : values) {
    input += std::to_string(value) + '\n';
  }
  return input;
}

Session randomSession() {
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> anyValue(-1'000'000, 1'000'000);
  std::vector<int> values(2000);
  for (int& value : values) {
    value = anyValue(random);
  }
  return {"random 2,000", lines(values)};
}

Session ascendingSession() {
  std::vector<int> values(300);
  for (int i = 0; i < 300; ++i) {
    values[static_cast<std::size_t>(i)] = i + 1;
  }
  return {"ascending 300", lines(values)};
}

// Long chains of duplicates (to the left) and of descending values hung
// off a random tree.
Session chainSession() {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> anyValue(-1000, 1000);
  std::vector<int> values;
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 20; ++i) {
      values.push_back(anyValue(random));
    }
    values.insert(values.end(), 15, 500);
    for (int i = 0; i < 30; ++i) {
      values.push_back(300 - 10 * round - i);
    }
  }
  return {"chains 650", lines(values)};
}

// The floor: reads write lengths (uint32_t each) from standard input and
// makes writes of those lengths to standard output from one buffer.
int floorMain() {
  std::vector<std::uint32_t> lengths;
  std::array<std::uint32_t, 4096> chunk{};
  for (ssize_t got; (got = read(STDIN_FILENO, chunk.data(), sizeof chunk)) > 0;) {
    lengths.insert(lengths.end(), chunk.begin(),
                   chunk.begin() + got / static_cast<ssize_t>(sizeof(std::uint32_t)));
  }
  const std::uint32_t longest = lengths.empty() ? 0 : *std::ranges::max_element(lengths);
  const std::string bytes(longest, ' ');
  for (const std::uint32_t length : lengths) {
    if (write(STDOUT_FILENO, bytes.data(), length) != static_cast<ssize_t>(length)) {
      return 1;
    }
  }
  return 0;
}

Command programCommand(const char* program) {
  return {program, {const_cast<char*>(program), nullptr}};
}

Command floorCommand() {
  static std::array<char, 16> name{"session_bench"};
  static std::array<char, 16> flag{"--floor"};
  return {"/proc/self/exe", {name.data(), flag.data(), nullptr}};
}

// The lengths of the program's writes. A SOCK_SEQPACKET socket keeps the
// boundaries between writes, which a pipe would merge.
std::vector<std::uint32_t> recordWriteLengths(const Command& program, int input) {
  std::array<int, 2> sockets{};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets.data()) != 0) {
    die("socketpair");
  }
  const int largestWrite = 4 << 20;
  setsockopt(sockets[1], SOL_SOCKET, SO_SNDBUF, &largestWrite, sizeof largestWrite);
  const pid_t child = start(program, input, sockets[1]);
  close(sockets[1]);
  std::vector<std::uint32_t> lengths;
  std::string message(largestWrite, '\0');
  for (ssize_t got; (got = recv(sockets[0], message.data(), message.size(), 0)) > 0;) {
    lengths.push_back(static_cast<std::uint32_t>(got));
  }
  close(sockets[0]);
  waitForSuccess(child, program.path);
  return lengths;
}

long residentKib() {
  std::ifstream status("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  if (!(status >> pages >> resident)) {
    die("/proc/self/statm");
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What a tree of a million random values costs in resident memory, the
// allocator's overhead for each node included.
void measureTreeMemory() {
  constexpr int kNodes = 1'000'000;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> anyValue;
  std::vector<int> inserted(kNodes);
  for (int& value : inserted) {
    value = anyValue(random);
  }
  const long before = residentKib();
  BinaryTree tree;
  for (const int value : inserted) {
    tree.insert(value, nullptr);
  }
  const long after = residentKib();
  std::printf("tree of %d random values: %.1f bytes per node\n", tree.get_size(nullptr),
              static_cast<double>(after - before) * 1024 / kNodes);
}

// What one write(2) of a few bytes to /dev/null costs on this machine: the
// ratios below depend on it.
double writeCost(int devNull) {
  constexpr int kWrites = 1'000'000;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kWrites; ++i) {
    if (write(devNull, "1, 2, 3,\n", 9) != 9) {
      die("write");
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  return took.count() / kWrites;
}

struct Measured {
  Session session;
  int input;
  long peakKib;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--floor") == 0) {
    return floorMain();
  }
  const int runs = runsOrUsage(argc, argv);
  const int devNull = openDevNull();
  const std::array<Command, 2> commands{floorCommand(), programCommand(argv[1])};
  const Command& program = commands[1];

  // Peak memory first, while this process is still small: a child's peak
  // counts this process's pages until it has started the program.
  std::vector<Measured> sessions;
  for (const Session& session : {randomSession(), ascendingSession(), chainSession()}) {
    const int input = inputFile(session.input);
    sessions.push_back({session, input, run(program, input, devNull).peakKib});
  }
  measureTreeMemory();
  std::printf("one write(2) to /dev/null: %.3f us\n", writeCost(devNull) * 1e6);

  const int noInput = inputFile("");
  const std::array<double, 2> startUp = medians(commands, {noInput, noInput}, runs, devNull);
  std::printf("start-up and exit alone, on empty input: floor %.2f ms, program %.2f ms\n",
              startUp[0] * 1e3, startUp[1] * 1e3);
  std::printf(
      "medians of %d interleaved runs, output to /dev/null; the last ratio leaves out\n"
      "start-up and exit\n",
      runs);
  for (const Measured& measured : sessions) {
    const std::vector<std::uint32_t> lengths = recordWriteLengths(program, measured.input);
    std::size_t bytes = 0;
    for (const std::uint32_t length : lengths) {
      bytes += length;
    }
    const int lengthsFile = inputFile(lengths.data(), lengths.size() * sizeof(std::uint32_t));
    const std::array<double, 2> took =
        medians(commands, {lengthsFile, measured.input}, runs, devNull);
    std::printf(
        "%-14s %11zu bytes %8zu writes   floor %8.2f ms   program %8.2f ms   ratio %.2f (%.2f)"
        "   peak %ld KiB\n",
        measured.session.name, bytes, lengths.size(), took[0] * 1e3, took[1] * 1e3,
        took[1] / took[0], (took[1] - startUp[1]) / (took[0] - startUp[0]), measured.peakKib);
    close(lengthsFile);
  }
  return 0;
}
