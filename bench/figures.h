#pragma once

// Each benchmark ends in one figure, which is printed beside its target. Times are the shortest of many runs, since
// whatever else the machine does can only add to them.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using Work = std::function<void()>;

/// In seconds.
double shortestTime(int runs, const Work& work);

/// The same with as many runs as the benchmark library asks for.
double shortestTime(benchmark::State& state, const Work& work);

/// The time of one memcpy, which is the unit of most figures.
double copyTime(size_t bytes);

struct Target {
  enum Bound { kAtMost, kAtLeast } bound;
  double value;
  const char* unit;
};

/// `copies` holds for AVX-512; lesser instruction sets are allowed a third more.
Target atMostCopies(double copies);

/// `seconds` is the time behind the figure. `remark` is printed below it.
void report(benchmark::State& state, double seconds, double figure, const Target& target,
            const std::string& remark = {});

/// Registers a benchmark; for use in the initialiser of a variable.
benchmark::internal::Benchmark* addBenchmark(const std::string& name, std::function<void(benchmark::State&)> run);

void fillWithNoise(uint8_t* bytes, size_t size);

/// Noise that starts on a cache line, as a frame does.
class Noise {
 public:
  explicit Noise(size_t size);

  uint8_t* data() const { return reinterpret_cast<uint8_t*>(_lines.get()); }

 private:
  struct alignas(64) Line {
    uint8_t bytes[64];
  };

  std::unique_ptr<Line[]> _lines;
};
