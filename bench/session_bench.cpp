// Measures bst-get-size against the floor of its output.
//
// The program's output is fixed byte for byte, and so are its flush points
// (one write(2) each), so the kernel's share of the time is fixed too. The
// floor is that share alone: the program's own writes, recorded once and
// replayed from memory into /dev/null. Everything the program spends above
// it is formatting, walking and stream overhead.
//
// usage: session_bench PROGRAM [RUNS]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "binary_tree.h"

namespace {

struct Session {
  const char* name;
  std::string input;
};

Session randomSession() {
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> values(-1'000'000, 1'000'000);
  Session session{"random 2,000", {}};
  for (int i = 0; i < 2000; ++i) {
    session.input += std::to_string(values(random)) + '\n';
  }
  return session;
}

Session ascendingSession() {
  Session session{"ascending 300", {}};
  for (int i = 1; i <= 300; ++i) {
    session.input += std::to_string(i) + '\n';
  }
  return session;
}

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(2);
}

// A file holding the session's input, to be rewound before each run.
int inputFile(const std::string& input) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr || std::fwrite(input.data(), 1, input.size(), file) != input.size() ||
      std::fflush(file) != 0) {
    die("input file");
  }
  return dup(fileno(file));
}

struct Run {
  double seconds;
  long peakKib;
};

// Starts the program on the rewound input with `output` as its standard
// output. posix_spawn rather than fork: it does not copy this process's
// page tables, whose size grows with the recorded output.
pid_t startProgram(const char* program, int input, int output) {
  if (lseek(input, 0, SEEK_SET) != 0) {
    die("lseek");
  }
  posix_spawn_file_actions_t redirections;
  posix_spawn_file_actions_init(&redirections);
  posix_spawn_file_actions_adddup2(&redirections, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&redirections, output, STDOUT_FILENO);
  const std::array<char*, 2> arguments{const_cast<char*>(program), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program, &redirections, nullptr, arguments.data(), environ) != 0) {
    die("posix_spawn");
  }
  posix_spawn_file_actions_destroy(&redirections);
  return child;
}

rusage waitForSuccess(pid_t child, const char* program) {
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s did not end normally\n", program);
    std::exit(2);
  }
  return usage;
}

Run runProgram(const char* program, int input, int output) {
  const auto start = std::chrono::steady_clock::now();
  const rusage usage = waitForSuccess(startProgram(program, input, output), program);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), usage.ru_maxrss};
}

// The program's writes, one string each. A SOCK_SEQPACKET socket keeps the
// boundaries between writes, which a pipe would merge.
std::vector<std::string> recordWrites(const char* program, int input) {
  std::array<int, 2> sockets{};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets.data()) != 0) {
    die("socketpair");
  }
  const int largestWrite = 4 << 20;
  setsockopt(sockets[1], SOL_SOCKET, SO_SNDBUF, &largestWrite, sizeof largestWrite);
  const pid_t child = startProgram(program, input, sockets[1]);
  close(sockets[1]);
  std::vector<std::string> writes;
  std::string message(largestWrite, '\0');
  for (ssize_t got; (got = recv(sockets[0], message.data(), message.size(), 0)) > 0;) {
    writes.emplace_back(message, 0, static_cast<std::size_t>(got));
  }
  close(sockets[0]);
  waitForSuccess(child, program);
  return writes;
}

double replayWrites(const std::vector<std::string>& writes, int output) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& chunk : writes) {
    if (write(output, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      die("write");
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Measured {
  Session session;
  int input;
  long peakKib;
};

void measure(const char* program, const Measured& measured, int runs, int devNull) {
  const std::vector<std::string> writes = recordWrites(program, measured.input);
  std::size_t bytes = 0;
  for (const std::string& chunk : writes) {
    bytes += chunk.size();
  }
  std::vector<double> floorTimes;
  std::vector<double> programTimes;
  for (int run = 0; run < runs; ++run) {
    floorTimes.push_back(replayWrites(writes, devNull));
    programTimes.push_back(runProgram(program, measured.input, devNull).seconds);
  }
  const double floor = median(floorTimes);
  const double own = median(programTimes);
  std::printf(
      "%-14s %11zu bytes %8zu writes   floor %8.2f ms   program %8.2f ms   ratio %.2f"
      "   peak %ld KiB\n",
      measured.session.name, bytes, writes.size(), floor * 1e3, own * 1e3, own / floor,
      measured.peakKib);
}

long residentKib() {
  std::FILE* status = std::fopen("/proc/self/statm", "r");
  long pages = 0;
  long resident = 0;
  if (status == nullptr || std::fscanf(status, "%ld %ld", &pages, &resident) != 2) {
    die("/proc/self/statm");
  }
  std::fclose(status);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull < 0) {
    die("/dev/null");
  }
  // Peak memory first, while this process is still small: a child's peak
  // counts this process's pages until it has started the program.
  std::vector<Measured> sessions;
  for (const Session& session : {randomSession(), ascendingSession()}) {
    const int input = inputFile(session.input);
    sessions.push_back({session, input, runProgram(argv[1], input, devNull).peakKib});
  }
  measureTreeMemory();
  const int noInput = inputFile("");
  std::vector<double> startTimes;
  startTimes.reserve(static_cast<std::size_t>(runs));
  for (int run = 0; run < runs; ++run) {
    startTimes.push_back(runProgram(argv[1], noInput, devNull).seconds);
  }
  std::printf("start-up and exit alone, on empty input: %.2f ms\n", median(startTimes) * 1e3);
  std::printf("medians of %d interleaved runs, output to /dev/null\n", runs);
  for (const Measured& measured : sessions) {
    measure(argv[1], measured, runs, devNull);
  }
  return 0;
}
