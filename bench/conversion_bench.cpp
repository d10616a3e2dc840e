// Pixel conversion and scaling, always with eight taps.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "bench/figures.h"
#include "core/base/detail/byte_order.h"
#include "pixconv/sr_scaler.h"

namespace {

// The name doubles as the code of the format, so it must have at least four characters. The size
// is an average over the whole picture, since subsampled formats share chroma: I420 has 8 bits of
// luma and 4 of chroma for each pixel, hence 12.
struct Format {
  std::string_view name;
  double bitsPerPixel;
};

// clang-format off
/// Those that convert to each other, less the floating-point ones.
constexpr Format kIntegerFormats[] = {
    {"BGRA", 32}, {"BGR4", 32}, {"BGR3", 24}, {"R32A", 32}, {"R32C", 32}, {"R24C", 24}, {"R565", 16}, {"R555", 16},
    {"b64a", 64}, {"r64a", 64}, {"VUYA", 32}, {"VUY4", 32}, {"YUYV", 16}, {"UYVY", 16}, {"I444", 24}, {"I422", 16},
    {"I411", 12}, {"I420", 12}, {"YV24", 24}, {"YV16", 16}, {"YV12", 12}, {"YVU9", 9}, {"v210", 128.0 / 6},
    {"v216", 32}, {"v410", 32}, {"P210", 32}, {"P216", 32}, {"Y210", 32}, {"Y216", 32}, {"Y410", 32}, {"Y416", 64},
    {"W010", 24}, {"W210", 32}, {"W410", 48}};
// clang-format on
constexpr Format kGreyFormats[] = {{"GRAY", 8}, {" Y16", 16}};

struct Picture {
  Format format;
  int width = 1920, height = 1080;

  // Takes the first four characters as a little-endian number, so 'I' of I420 ends up in the
  // lowest byte. The space in " Y16" counts as one of the four.
  uint32_t fourcc() const { return loadLE<uint32_t>(format.name.data()); }
  // For I420 at 1080p this is 12 * 1920 * 1080 / 8 = 3110400.
  size_t bytes() const { return size_t(format.bitsPerPixel * width * height / 8); }
};

// The name must be one of kIntegerFormats, because the result of the search is dereferenced as it
// comes; the grey formats cannot be looked up here.
Picture picture(std::string_view name, int width = 1920, int height = 1080) {
  return {*std::ranges::find(kIntegerFormats, name, &Format::name), width, height};
}

struct Conversion {
  Picture from, to;
  uint32_t matrices = 0;

  // All conversions share these two buffers, which are made at the first call and kept, so filling
  // them is not part of a measured time.
  Work work(int workers = 1) const {
    // Large enough for every picture here.
    static const Noise source(picture("b64a").bytes()), destination(picture("b64a").bytes());
    // The conversion is captured by value because callers also pass temporaries, which may be gone
    // by the time the work runs.
    return [*this, workers] {
      if (!SRScaler(srsWorkers(workers), from.fourcc(), source.data(), 0, from.width, from.height, to.fourcc(),
                    destination.data(), 0, to.width, to.height, 0, OV_SRS_QUALITY_BEST | matrices, nullptr, 0)) {
        // Ending the program keeps a refused conversion, which would look very fast, from becoming
        // a figure.
        std::abort();
      }
    };
  }

  // A copy of n bytes reads n and writes n, so the mean of both sizes moves as much memory as the
  // conversion. UYVY to I420 at 1080p is measured against a copy of (4147200 + 3110400) / 2 =
  // 3628800 bytes.
  double copies(double seconds) const { return seconds / copyTime((from.bytes() + to.bytes()) / 2); }
};

const Conversion kHalving = {picture("I420", 3840, 2160), picture("I420")};

// The last number of an entry is its limit in copies, before atMostCopies adjusts it to the
// instruction set.
const struct {
  const char* name;
  Conversion conversion;
  double copies;
} kConversions[] = {
    {"UYVY to I420, 1080p", {picture("UYVY"), picture("I420")}, 4},
    {"I420 to BGR4, 1080p", {picture("I420"), picture("BGR4")}, 6},
    {"BGR4 to I420, 1080p", {picture("BGR4"), picture("I420")}, 6},
    {"v210 to Y216, 1080p", {picture("v210"), picture("Y216")}, 4},
    {"Y216 to v210, 1080p", {picture("Y216"), picture("v210")}, 4},
    {"I420 2160p to 1080p", kHalving, 9},
    {"I420 1080p to 720p", {picture("I420"), picture("I420", 1280, 720)}, 12},
    {"I420 720p to 1080p", {picture("I420", 1280, 720), picture("I420")}, 15},
    {"YUYV 1080p BT.709 to I420 576 BT.601", {picture("YUYV"), picture("I420", 720, 576), OV_SRS_SOURCE_BT709}, 25},
};

void eightWorkers(benchmark::State& state) {
  const double seconds = shortestTime(state, kHalving.work(8));
  // The loop over the state can run only once and eight workers have used it, so the time of one
  // worker takes a fixed 100 runs. With 8 ms for one and 2 ms for eight the figure is 4, which
  // just meets the target.
  report(state, seconds, shortestTime(100, kHalving.work()) / seconds, {Target::kAtLeast, 4, "times as fast as one"});
}

/// The worst of all worker counts. Waking a thread takes a varying time, so this compares runs of many frames.
void manyWorkers(benchmark::State& state, const Conversion& conversion) {
  constexpr int kFrames = 50;
  const auto frameTime = [&](int workers) {
    return shortestTime(10,
                        [work = conversion.work(workers)] {
                          for (int frame = 0; frame < kFrames; ++frame) work();
                        }) /
           kFrames;
  };
  double worst = 0;
  for (auto _ : state) {
    // Each count is represented by its shortest time, and the slowest count decides: a single bad
    // one is enough to miss the target.
    for (const int workers : {2, 3, 4, 8, 16}) worst = std::max(worst, frameTime(workers));
  }
  report(state, worst, worst / frameTime(1), {Target::kAtMost, 1.25, "times the time of one"});
}

void sweep(benchmark::State& state, uint32_t matrices) {
  struct Result {
    double copies, seconds;
    Conversion conversion;
  };
  std::vector<Result> results;
  // Pairs are formed within one list, in both directions and including a format with itself. The
  // 34 integer formats give 1156 pairs and the grey ones 4.
  const auto addPairs = [&](const auto& formats) {
    for (const Format& from : formats) {
      for (const Format& to : formats) {
        const Conversion conversion = {{from}, {to}, matrices};
        const double seconds = shortestTime(9, conversion.work());
        results.push_back({conversion.copies(seconds), seconds, conversion});
      }
    }
  };
  for (auto _ : state) {
    addPairs(kIntegerFormats);
    addPairs(kGreyFormats);
  }
  // Largest figure first, so that the front element is the one held to the target.
  std::ranges::sort(results, std::greater(), &Result::copies);
  std::string slowest = "slowest:";
  // Taking six needs at least six results, which the lists above provide.
  for (const auto& [copies, seconds, conversion] : std::span(results).first(6)) {
    char text[40];
    std::snprintf(text, sizeof text, "  %s>%s %.1f", conversion.from.format.name.data(),
                  conversion.to.format.name.data(), copies);
    slowest += text;
  }
  report(state, results[0].seconds, results[0].copies, atMostCopies(20), slowest);
}

const bool kAdded = [] {
  for (const auto& entry : kConversions) {
    // Holding the entry by reference works because the table has static storage and outlives the
    // registered benchmarks.
    addBenchmark(std::string("convert/") + entry.name, [&entry](benchmark::State& state) {
      const double seconds = shortestTime(state, entry.conversion.work());
      report(state, seconds, entry.conversion.copies(seconds), atMostCopies(entry.copies));
    });
  }
  addBenchmark("workers/8, I420 2160p to 1080p", eightWorkers);
  for (const char* to : {"I420", "BGR4", "YUYV"}) {
    addBenchmark(std::string("workers/2 to 16, UYVY to ") + to + ", 720 x 576", [to](benchmark::State& state) {
      // One iteration is enough, since manyWorkers repeats its runs itself.
      manyWorkers(state, {picture("UYVY", 720, 576), picture(to, 720, 576)});
    })->Iterations(1);
  }
  addBenchmark("sweep/all integer pairs, 1080p", [](benchmark::State& state) { sweep(state, 0); })->Iterations(1);
  addBenchmark("sweep/the same from BT.709 to BT.601", [](benchmark::State& state) {
    sweep(state, OV_SRS_SOURCE_BT709);
  })->Iterations(1);
  return true;
}();

}  // namespace
