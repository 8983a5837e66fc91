// Micro benchmarks of the tree's walks and printers, on random trees and on
// the chains that ascending input builds. Each is named for what it times,
// the shape of the tree and its size: BM_Report/writes_discarded/random/nodes:1000.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <random>
#include <streambuf>
#include <string>
#include <tuple>
#include <vector>

#include "binary_tree.h"
#include "console_streams.h"

namespace {

enum class Shape { kRandom, kAscending };

std::vector<int> values(Shape shape, int count) {
  std::vector<int> result;
  result.reserve(static_cast<std::size_t>(count));
  std::mt19937 random(42);
  std::uniform_int_distribution<int> anyValue(-1'000'000'000, 1'000'000'000);
  for (int i = 0; i < count; ++i) {
    result.push_back(shape == Shape::kAscending ? i : anyValue(random));
  }
  return result;
}

std::unique_ptr<BinaryTree> tree(Shape shape, int count) {
  auto built = std::make_unique<BinaryTree>();
  for (const int value : values(shape, count)) {
    built->insert(value, nullptr);
  }
  return built;
}

// Counts what it is given and keeps none of it.
class DiscardingBuffer : public std::streambuf {
public:
  std::int64_t bytes = 0;

protected:
  int_type overflow(int_type ch) override {
    ++bytes;
    return ch;
  }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override {
    bytes += count;
    return count;
  }
};

// Points std::cout at a buffer while it lives.
class StdoutTo {
public:
  explicit StdoutTo(std::streambuf* buffer) : saved_(std::cout.rdbuf(buffer)) {}
  ~StdoutTo() { std::cout.rdbuf(saved_); }
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;

private:
  std::streambuf* saved_;
};

int nodesOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void BM_Insert(benchmark::State& state, Shape shape) {
  const std::vector<int> inserted = values(shape, nodesOf(state));
  for (auto _ : state) {
    BinaryTree built;
    for (const int value : inserted) {
      built.insert(value, nullptr);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * nodesOf(state));
}

void BM_GetSize(benchmark::State& state, Shape shape) {
  const auto walked = tree(shape, nodesOf(state));
  for (auto _ : state) {
    benchmark::DoNotOptimize(walked->get_size(nullptr));
  }
  state.SetItemsProcessed(state.iterations() * nodesOf(state));
}

template <typename Print>
void printInto(benchmark::State& state, Shape shape, Print print) {
  const auto printed = tree(shape, nodesOf(state));
  DiscardingBuffer sink;
  const StdoutTo redirect(&sink);
  for (auto _ : state) {
    print(*printed);
  }
  state.SetBytesProcessed(sink.bytes);
  state.SetItemsProcessed(state.iterations() * nodesOf(state));
}

void BM_PrintTree(benchmark::State& state, Shape shape) {
  printInto(state, shape, [](BinaryTree& printed) { printed.printTree(nullptr); });
}

void BM_PrintTreeGeeks(benchmark::State& state, Shape shape) {
  printInto(state, shape, [](BinaryTree& printed) { printed.printTreeGeeks(10, 0, '<', nullptr); });
}

// One whole insertion report as the program writes it.
void writeReport(BinaryTree& reported) {
  reported.printTree(nullptr);
  reported.printTreeGeeks(10, 0, '<', nullptr);
  std::cout << "Tree size = " << reported.get_size(nullptr) << std::endl;
}

// Stands in for write(2) to leave the system out of the picture.
ssize_t discardWrite(int /*fd*/, const void* /*bytes*/, std::size_t count) {
  return static_cast<ssize_t>(count);
}

// The report through the program's own output buffer, one write(2) per
// flush: into /dev/null, or with the writes discarded, which leaves the
// program's own work alone. Also gives the cost of each diagram line (one
// per node) and of each KiB of output.
void BM_Report(benchmark::State& state, Shape shape, OutputBuffer::WriteCall writeCall) {
  const auto reported = tree(shape, nodesOf(state));
  const int devNull = open("/dev/null", O_WRONLY);
  std::int64_t bytes = 0;
  {
    DiscardingBuffer counter;
    {
      const StdoutTo redirect(&counter);
      writeReport(*reported);
    }
    bytes = counter.bytes;
    OutputBuffer output(devNull, writeCall);
    const StdoutTo redirect(&output);
    for (auto _ : state) {
      writeReport(*reported);
    }
  }
  close(devNull);
  using benchmark::Counter;
  const auto perItem = Counter::kIsIterationInvariantRate | Counter::kInvert;
  state.counters["report_bytes"] = static_cast<double>(bytes);
  state.counters["per_line"] = Counter(nodesOf(state), perItem);
  state.counters["per_KiB"] = Counter(static_cast<double>(bytes) / 1024, perItem);
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Each benchmark once for each shape, on the sizes that suit the shape.
template <typename... Extra>
void registerShapes(const std::string& name, void (*function)(benchmark::State&, Shape, Extra...),
                    const std::vector<int>& randomSizes, const std::vector<int>& ascendingSizes,
                    Extra... extra) {
  for (const auto& [shape, shapeName, sizes] :
       {std::tuple{Shape::kRandom, "random", randomSizes},
        std::tuple{Shape::kAscending, "ascending", ascendingSizes}}) {
    auto* bench =
        benchmark::RegisterBenchmark((name + "/" + shapeName).c_str(), function, shape, extra...);
    bench->ArgName("nodes")->Unit(benchmark::kMicrosecond);
    for (const int nodes : sizes) {
      bench->Arg(nodes);
    }
  }
}

}  // namespace

// Registered by hand: the BENCHMARK macros expand to __COUNTER__, which
// newer compilers flag as an extension in a strict build.
int main(int argc, char** argv) {
  const std::vector<int> walkSizes = {1000, 10'000, 100'000};
  registerShapes("BM_Insert", BM_Insert, walkSizes, walkSizes);
  registerShapes("BM_GetSize", BM_GetSize, walkSizes, walkSizes);
  registerShapes("BM_PrintTree", BM_PrintTree, walkSizes, walkSizes);
  registerShapes("BM_PrintTreeGeeks", BM_PrintTreeGeeks, walkSizes, walkSizes);
  // An ascending chain's report grows with the square of its length.
  const std::vector<int> randomReports = {100, 1000, 10'000, 100'000};
  const std::vector<int> ascendingReports = {100, 300, 1000, 3000};
  registerShapes("BM_Report/to_dev_null", BM_Report, randomReports, ascendingReports,
                 OutputBuffer::WriteCall{&::write});
  registerShapes("BM_Report/writes_discarded", BM_Report, randomReports, ascendingReports,
                 OutputBuffer::WriteCall{&discardWrite});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
