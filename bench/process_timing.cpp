/*
 * Times child processes from spawn to exit. A run rewinds the input descriptor, spawns the command
 * with input and output as its standard streams, then waits for it, taking elapsed time from the
 * steady clock and peak memory from the child's resource usage. A failed step ends the whole
 * process with status 2, so callers only get figures from runs that succeeded.
 */
#include "process_timing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A count of at least 1, or 0 for anything else.
int runsArgument(const char* text) {
  const char* const end = text + std::strlen(text);
  int runs = 0;
  const auto [last, error] = std::from_chars(text, end, runs);
  // Parsing stops at the first unusable character, so "12x" fails on last == end, and a count too
  // big for int sets error.
  return error == std::errc{} && last == end && runs >= 1 ? runs : 0;
}

}  // namespace

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(2);
}

int inputFile(const void* bytes, std::size_t size) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr || std::fwrite(bytes, 1, size, file) != size || std::fflush(file) != 0) {
    die("input file");
  }
  return dup(fileno(file));
}

int inputFile(const std::string& text) { return inputFile(text.data(), text.size()); }

// posix_spawn rather than fork: it does not copy this process's
// page tables.
pid_t start(const Command& command, int input, int output) {
  // The child shares this descriptor's file offset, which writing the file or an earlier run has
  // moved; without the rewind it could read end of file at once.
  if (lseek(input, 0, SEEK_SET) != 0) {
    die("lseek");
  }
  posix_spawn_file_actions_t redirections;
  posix_spawn_file_actions_init(&redirections);
  posix_spawn_file_actions_adddup2(&redirections, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&redirections, output, STDOUT_FILENO);
  pid_t child = 0;
  if (posix_spawn(&child, command.path, &redirections, nullptr, command.arguments.data(),
                  environ) != 0) {
    die("posix_spawn");
  }
  posix_spawn_file_actions_destroy(&redirections);
  return child;
}

rusage waitForSuccess(pid_t child, const char* path) {
  int status = 0;
  rusage usage{};
  // A child killed by a signal has no exit status, so WIFEXITED is tested before WEXITSTATUS.
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s did not end normally\n", path);
    std::exit(2);
  }
  return usage;
}

Run run(const Command& command, int input, int output) {
  const auto started = std::chrono::steady_clock::now();
  const rusage usage = waitForSuccess(start(command, input, output), command.path);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  return {took.count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  // An even count gives the upper middle: of 4 values, index 2, the third smallest. The vector
  // must not be empty.
  return values[values.size() / 2];
}

std::array<double, 2> medians(const std::array<Command, 2>& commands,
                              const std::array<int, 2>& inputs, int runs, int output) {
  std::array<std::vector<double>, 2> times;
  for (int i = 0; i < runs; ++i) {
    // Both commands run in each round, so a slow drift in machine speed affects both medians.
    for (std::size_t which = 0; which < 2; ++which) {
      times[which].push_back(run(commands[which], inputs[which], output).seconds);
    }
  }
  return {median(times[0]), median(times[1])};
}

int runsOrUsage(int argc, char** argv) {
  const int runs = argc > 2 ? runsArgument(argv[2]) : 11;
  if (argc < 2 || argc > 3 || runs == 0) {
    std::fprintf(stderr, "usage: %s PROGRAM [RUNS]\n", argv[0]);
    std::exit(2);
  }
  return runs;
}

int openDevNull() {
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull < 0) {
    die("/dev/null");
  }
  return devNull;
}
