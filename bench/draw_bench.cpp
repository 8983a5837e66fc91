// Measures bst-draw on 100,000 values, random and ascending, against the
// floor of its work: a process that reads the same input by the programs'
// rule, inserts the values into bst-get-size's own tree, and writes as
// many bytes in one write(2), as bst-draw does, from one constant buffer.
// Both write to /dev/null. It also times bst-draw's work
// alone, in this process: the layout and the page of the values, with no
// input or output. And it gives the page's bytes per node.
//
// usage: draw_bench PROGRAM [RUNS]

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "binary_tree.h"
#include "console_streams.h"
#include "integer_input.h"
#include "process_timing.h"
#include "tree_drawing.h"

namespace {

constexpr int kValues = 100'000;

struct Sample {
  const char* name;
  std::vector<int> values;
};

Sample randomSession() {
  std::mt19937 random(20270103);
  std::uniform_int_distribution<int> anyValue(-1'000'000'000, 1'000'000'000);
  std::vector<int> values(kValues);
  for (int& value : values) {
    value = anyValue(random);
  }
  return {"random 100,000", values};
}

Sample ascendingSession() {
  std::vector<int> values(kValues);
  for (int i = 0; i < kValues; ++i) {
    values[static_cast<std::size_t>(i)] = i + 1;
  }
  return {"ascending 100,000", values};
}

std::string lines(const std::vector<int>& values) {
  std::string input;
  for (const int value : values) {
    input += std::to_string(value) + '\n';
  }
  return input;
}

std::string page(const std::vector<int>& values) {
  std::string out;
  appendPage(out, ::Session{.source = "(standard input)", .values = values, .askedAgain = {}},
             values.size());
  return out;
}

// The floor: reads the integers of standard input into the tree, then
// writes BYTES bytes.
int floorMain(const char* bytesArgument) {
  InputBuffer source(STDIN_FILENO);
  IntegerInput input(source);
  BinaryTree tree;
  for (IntegerInput::Kind kind = input.next(); kind != IntegerInput::Kind::kEnd;
       kind = input.next()) {
    if (kind == IntegerInput::Kind::kInteger) {
      tree.insert(input.value(), nullptr);
    }
  }
  const std::string bytes(std::strtoull(bytesArgument, nullptr, 10), ' ');
  return write(STDOUT_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0
                                                                                                : 1;
}

// The work alone: the median time of making the page in memory.
double workAlone(const std::vector<int>& values, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto started = std::chrono::steady_clock::now();
    const std::string made = page(values);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (made.empty()) {
      die("page");
    }
    times.push_back(took.count());
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) {
    return floorMain(argv[2]);
  }
  const int runs = runsOrUsage(argc, argv);
  const int devNull = openDevNull();
  const Command program{argv[1], {argv[1], nullptr}};
  // Peak memory first, while this process is still small: a child's peak
  // counts this process's pages until it has started the program, and the
  // pages made here stay with the allocator.
  const std::array<Sample, 2> sessions{randomSession(), ascendingSession()};
  std::array<int, 2> inputs{};
  std::array<long, 2> peaksKib{};
  for (std::size_t which = 0; which < sessions.size(); ++which) {
    inputs[which] = inputFile(lines(sessions[which].values));
    peaksKib[which] = run(program, inputs[which], devNull).peakKib;
  }
  std::printf("medians of %d interleaved runs, output to /dev/null\n", runs);
  for (std::size_t which = 0; which < sessions.size(); ++which) {
    const Sample& session = sessions[which];
    const std::size_t bytes = page(session.values).size();
    std::array<char, 24> bytesText{};
    std::snprintf(bytesText.data(), bytesText.size(), "%zu", bytes);
    static std::array<char, 16> name{"draw_bench"};
    static std::array<char, 16> flag{"--floor"};
    const std::array<Command, 2> commands{
        Command{"/proc/self/exe", {name.data(), flag.data(), bytesText.data(), nullptr}}, program};
    const std::array<double, 2> took =
        medians(commands, {inputs[which], inputs[which]}, runs, devNull);
    std::printf(
        "%-18s page %10zu bytes (%.0f per node)   floor %7.2f ms   program %7.2f ms"
        "   ratio %.2f   work alone %7.2f ms   peak %ld KiB\n",
        session.name, bytes, static_cast<double>(bytes) / kValues, took[0] * 1e3, took[1] * 1e3,
        took[1] / took[0], workAlone(session.values, runs) * 1e3, peaksKib[which]);
  }
  return 0;
}
