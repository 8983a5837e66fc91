#pragma once

// What the benchmarks that time whole programs share: input files, starting
// a program on one, and timing it to its end.

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Reports the failed call and ends the benchmark with status 2.
[[noreturn]] void die(const char* what);

// A file holding `bytes`, to be rewound before each run.
int inputFile(const void* bytes, std::size_t size);
int inputFile(const std::string& text);

// A program to time: its path and its arguments, ending in a null.
struct Command {
  const char* path;
  std::vector<char*> arguments;
};

// Starts a command on the rewound input with `output` as its standard
// output.
pid_t start(const Command& command, int input, int output);

// Waits for the child, and ends the benchmark unless it ends with status 0.
rusage waitForSuccess(pid_t child, const char* path);

struct Run {
  double seconds;
  long peakKib;
};

// Runs a command from its start to its end.
Run run(const Command& command, int input, int output);

double median(std::vector<double> values);

// The median time of `runs` runs of each command, interleaved, each on
// its input, with `output` as standard output.
std::array<double, 2> medians(const std::array<Command, 2>& commands,
                              const std::array<int, 2>& inputs, int runs, int output);

// The RUNS of the command line "BENCHMARK PROGRAM [RUNS]", 11 where it is
// left out; where the command line is wrong, the usage and status 2.
int runsOrUsage(int argc, char** argv);

// /dev/null, open for writing.
int openDevNull();
