/*
 * Times pieces of work, turns the times into figures with a target, and prints one line for each
 * benchmark. The other benchmarks register themselves through addBenchmark while their variables
 * are initialised; main then chooses the instruction set, sets up the library and runs them. A
 * benchmark passes its result to report, which stores it as counters and a label in the state, and
 * FigureReporter reads them back by the same names. The chosen instruction set is shared state: it
 * also decides how strict atMostCopies is, so it has to be set before a benchmark runs.
 */
#include "bench/figures.h"

#include <hwy/targets.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string_view>
#include <vector>

#include "core/base/parallel.h"
#include "core/codec/library.h"

namespace {

/// The best instruction set that the kernels may use.
int64_t instructionSet = 0;

double timeOf(const Work& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class FigureReporter final : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    std::printf("%d processors, %s\n\n%-48s %9s %9s  %s\n", context.cpu_info.num_cpus, hwy::TargetName(instructionSet),
                "Benchmark", "ms", "Figure", "Target");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const char* name = run.run_name.function_name.c_str();
      // This test comes first because a benchmark that was skipped has not called report, and at()
      // would throw for its missing counters.
      if (run.error_occurred) {
        std::printf("%-48s failed: %s\n", name, run.error_message.c_str());
        _failed = true;
      } else if (run.run_type == Run::RT_Iteration) {
        std::printf("%-48s %9.3f %9.2f  %s\n", name, run.counters.at("ms").value, run.counters.at("figure").value,
                    run.report_label.c_str());
      }
    }
    // Shows each line at once, even when the output goes to a pipe.
    std::fflush(stdout);
  }

  bool failed() const { return _failed; }

 private:
  bool _failed = false;
};

/// Takes the best instruction set or, if `name` is not empty, that one. False if the processor lacks it.
bool chooseInstructionSet(std::string_view name) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // The targets come best first, so an empty name takes the first one.
    if (!name.empty() && name != hwy::TargetName(target)) continue;
    hwy::SetSupportedTargetsForTest(instructionSet = target);
    return true;
  }
  return false;
}

}  // namespace

double shortestTime(int runs, const Work& work) {
  double shortest = INFINITY;
  while (runs-- > 0) shortest = std::min(shortest, timeOf(work));
  // Without a run this is still infinity.
  return shortest;
}

double shortestTime(benchmark::State& state, const Work& work) {
  double shortest = INFINITY;
  for (auto _ : state) shortest = std::min(shortest, timeOf(work));
  return shortest;
}

double copyTime(size_t bytes) {
  static std::map<size_t, double> known;
  // The sweep asks for the same few sizes again and again, and measures each only once.
  if (known.contains(bytes)) return known[bytes];
  // It varies with where the pages happen to lie, so several pairs of buffers are tried.
  constexpr size_t kPairs = 4;
  std::vector<Noise> buffers;
  double shortest = INFINITY;
  while (buffers.size() < 2 * kPairs) {
    // The pointers stay valid while the vector grows, since moving a Noise does not move its
    // memory. All eight buffers are kept until the end, so that each pair gets pages of its own.
    const uint8_t* const from = buffers.emplace_back(bytes).data();
    uint8_t* const to = buffers.emplace_back(bytes).data();
    shortest = std::min(shortest, shortestTime(100, [&] {
                          // These two calls keep the compiler from dropping a copy whose result
                          // nobody reads.
                          benchmark::DoNotOptimize(std::memcpy(to, from, bytes));
                          benchmark::ClobberMemory();
                        }));
  }
  return known[bytes] = shortest;
}

Target atMostCopies(double copies) {
  // In Highway a better x86 target has a smaller number. A limit of 6 copies stays 6 from AVX3
  // upwards and becomes 8 below it.
  return {Target::kAtMost, instructionSet <= HWY_AVX3 ? copies : copies * 4 / 3, "copies"};
}

void report(benchmark::State& state, double seconds, double figure, const Target& target, const std::string& remark) {
  const bool atMost = target.bound == Target::kAtMost;
  const bool met = atMost ? figure <= target.value : figure >= target.value;
  char text[100];
  std::snprintf(text, sizeof text, "at %s %.4g %s%s", atMost ? "most" : "least", target.value, target.unit,
                met ? "" : "  MISSED");
  state.SetLabel(text + (remark.empty() ? "" : "\n    " + remark));
  state.counters["ms"] = 1000 * seconds;
  state.counters["figure"] = figure;
  state.counters["target"] = target.value;
}

benchmark::internal::Benchmark* addBenchmark(const std::string& name, std::function<void(benchmark::State&)> run) {
  // Wall-clock time sets the number of iterations, as the processor time of this thread would
  // leave out that of the workers.
  return benchmark::RegisterBenchmark(name.c_str(), std::move(run))->UseRealTime();
}

void fillWithNoise(uint8_t* bytes, size_t size) {
  // The generator starts from its default seed at each call, so the bytes are the same in every
  // run of the program.
  std::generate_n(bytes, size, [random = std::minstd_rand()]() mutable { return uint8_t(random()); });
}

// Rounds up with one line to spare: 100 bytes take 2 lines and 128 take 3.
Noise::Noise(size_t size) : _lines(new Line[size / sizeof(Line) + 1]) { fillWithNoise(data(), size); }

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the options it knows from argv, so what remains can only be the
  // instruction set.
  if (argc > 2 || !chooseInstructionSet(argc == 2 ? argv[1] : "")) {
    std::fprintf(stderr, "Usage: %s [--benchmark_...] [AVX3|AVX2|SSE4|SCALAR, if this processor has it]\n", argv[0]);
    return 2;
  }
  init_wrapper();
  ov_parallel()->init(1);
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  cleanup_wrapper();
  // A missed target is only printed; the exit code tells of benchmarks that could not run.
  return reporter.failed() ? 1 : 0;
}
