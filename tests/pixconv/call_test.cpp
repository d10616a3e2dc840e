#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "core/arch/cpu.h"
#include "core/base/parallel.h"
#include "core/codec/library.h"
#include "tests/pixconv/chance.h"
#include "tests/pixconv/picture.h"
#include "tests/support/allocations.h"
#include "tests/support/no_new_threads.h"

namespace {

TEST(SrsCall, AnySizeConvertsInsideItsPicturesOrWritesNothing) {
  Chance chance;
  int calls = 0, conversions = 0;
  for (const FormatFacts& from : allFormats()) {
    for (const FormatFacts& to : allFormats()) {
      for (int round = 0; round < 4 && from.isGrey() == to.isGrey(); ++round) {
        const Picture source = chance.picture(from).fillWithNoise(++calls);
        Picture destination = chance.picture(to);
        const int result = convert(source, destination, chance.options(source.descriptor(), destination.descriptor()));
        conversions += result;
        ASSERT_TRUE(result ? destination.surroundingsAreUntouched() : destination.isUntouched())
            << from.name << " to " << to.name << " in round " << round;
      }
    }
  }
  EXPECT_GT(conversions, calls * 3 / 4);
}

/// Whether each element of `picture` that is not as it was belongs to a pixel of `window`, or is chroma that such a
/// pixel shares. Not for v210, whose samples share bytes.
bool changesOnlyInside(const Picture& picture, const std::vector<int32_t>& window) {
  const FormatFacts& facts = picture.facts();
  const int64_t untouched = facts.elementBytes == 1 ? 0xA5 : facts.elementBytes == 2 ? 0xA5A5 : 0xA5A5A5A5;
  const auto meets = [&](int first, int last, int axis) { return last >= window[axis] && first <= window[axis + 2]; };
  const bool pairs = facts.planes == 1 && facts.xFactor == 2;
  const bool lumaFirst = facts.name[0] == 'Y';  // YUYV, Y210 and Y216; UYVY and v216 begin with chroma.
  const int elementsPerPixel = picture.columns(0) / picture.descriptor().width;
  for (int plane = 0; plane < facts.planes; ++plane) {
    const int xFactor = plane == 0 ? 1 : facts.xFactor, yFactor = plane == 0 ? 1 : facts.yFactor;
    const int elementsPerSample = plane != 0 && facts.planes == 2 ? 2 : plane == 0 && !pairs ? elementsPerPixel : 1;
    for (int y = 0; y < picture.rows(plane); ++y) {
      for (int x = 0; x < picture.columns(plane); ++x) {
        if (picture.at(plane, x, y) == untouched) continue;
        bool inside = meets(y * yFactor, y * yFactor + yFactor - 1, 1);
        if (pairs) {
          const int pair = x / 4, place = x % 4;
          const bool isLuma = place % 2 == (lumaFirst ? 0 : 1);
          const int pixel = 2 * pair + place / 2;
          inside = inside && (isLuma ? meets(pixel, pixel, 0) : meets(2 * pair, 2 * pair + 1, 0));
        } else {
          const int sample = x / elementsPerSample;
          inside = inside && meets(sample * xFactor, sample * xFactor + xFactor - 1, 0);
        }
        if (!inside) return false;
      }
    }
  }
  return true;
}

TEST(SrsCall, AWindowIsWrittenAndNothingBesideItButTheChromaItShares) {
  Chance chance;
  int calls = 0, conversions = 0;
  for (const FormatFacts& from : allFormats()) {
    for (const FormatFacts& to : allFormats()) {
      for (int round = 0; round < 3 && from.isGrey() == to.isGrey() && to.name != "v210"; ++round) {
        const Picture source = chance.picture(from).fillWithNoise(++calls);
        Picture destination = chance.picture(to);
        Options options = chance.options(source.descriptor(), destination.descriptor());
        const int width = destination.descriptor().width, height = destination.descriptor().height;
        const int x = chance.below(width), y = chance.below(height);
        options.destinationWindow = {x, y, x + chance.below(width - x), y + chance.below(height - y)};
        if (convert(source, destination, options) == 0) continue;
        ++conversions;
        ASSERT_TRUE(changesOnlyInside(destination, options.destinationWindow))
            << from.name << " to " << to.name << " in round " << round;
      }
    }
  }
  EXPECT_GT(conversions, calls / 2);
}

TEST(SrsCall, AWindowOfAWideRowOfPackedPairsKeepsTheLumaBesideItAndNothingElse) {
  // The window starts and ends inside a pair, so those pairs are made whole aside from the caller's row and copied
  // into it but for the luma of the pixels outside.
  constexpr int kWidth = 200;
  for (const char* format : {"YUYV", "UYVY", "Y210", "Y216", "v216"}) {
    const int lumaPlace = format[0] == 'Y' ? 0 : 1;
    Picture source(format, kWidth, 2);
    const int depthShift = source.facts().elementBytes == 2 ? 8 : 0;
    // One colour throughout, which any scaling keeps: luma 100, Cb 60 and Cr 200 in 8 bits.
    const auto colour = [&](int x) {
      return int64_t{x % 2 == lumaPlace ? 100 : x % 4 / 2 == 0 ? 60 : 200} << depthShift;
    };
    source.fill(0, [&](int x, int) { return colour(x); });
    Picture destination(format, kWidth, 2);
    ASSERT_EQ(convert(source, destination, {.destinationWindow = {1, 0, kWidth - 2, 1}}), 1) << format;
    ASSERT_TRUE(destination.surroundingsAreUntouched()) << format;
    const int64_t untouched = depthShift != 0 ? 0xA5A5 : 0xA5;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < destination.columns(0); ++x) {
        const int pixel = x / 4 * 2 + x % 4 / 2;
        const bool kept = x % 2 == lumaPlace && (pixel == 0 || pixel == kWidth - 1);
        ASSERT_EQ(destination.at(0, x, y), kept ? untouched : colour(x)) << format << " at " << x << ", " << y;
      }
    }
  }
}

TEST(SrsCall, TheWidestSourceWindowRepeatsTheEdges) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  const Picture source = Picture("GRAY", 2, 2).assign({1, 2, 3, 4});
  EXPECT_EQ(
      converted(source, "GRAY", {.mode = OV_SRS_QUALITY_NEAREST, .sourceWindow = {kMax, kMin, kMin, kMax}}).elements(),
      (Elements{2, 1, 4, 3}));
  EXPECT_EQ(converted(source, "GRAY", 1, 6, {.sourceWindow = {0, kMax, 0, kMin}}).at(0, 0, 0), 3);

  // Eight taps across the widest window do the work of the picture, not of the window, which took minutes here.
  constexpr int kRows = 10000;
  const Picture tall = Picture("GRAY", 2, kRows).assign({77});
  const Picture wide =
      converted(tall, "GRAY", 2, kRows, {.sourceWindow = {kMin, 0, kMax, (kRows - 1) * OV_SRS_SUBPIXELS}});
  EXPECT_EQ(wide.elements(), Elements(2 * kRows, 77));
}

TEST(SrsCall, ImpossibleSizesAndWindowsAreRefused) {
  struct Side {
    const char* format;
    int width, height;
  };
  const Side rgb = {"BGR3", 8, 8};
  const struct {
    Side from, to;
    Options options;
    int expected;
  } cases[] = {
      {{"BGR3", 0, 8}, rgb, {}, 0},
      {rgb, {"BGR3", 8, 0}, {}, 0},
      {{"I420", 1, 8}, rgb, {}, 0},
      {{"YVU9", 8, 3}, rgb, {}, 0},
      {{"I420", 8, 2}, rgb, {OV_SRS_INTERLACED}, 0},
      {rgb, {"BGR3", 8, 1}, {OV_SRS_INTERLACED}, 0},
      {rgb, {"I420", 8, 2}, {OV_SRS_INTERLACED}, 0},
      {rgb, {"UYVY", 1, 8}, {}, 0},
      {rgb, rgb, {.destinationWindow = {-1, 0, 7, 7}}, 0},
      {rgb, rgb, {.destinationWindow = {0, 0, 8, 7}}, 0},
      {rgb, rgb, {.destinationWindow = {0, 0, 7, 8}}, 0},
      {rgb, rgb, {.destinationWindow = {5, 0, 4, 7}}, 0},
      {rgb, rgb, {.destinationWindow = {0, 5, 7, 4}}, 0},
      {rgb, rgb, {.destinationWindow = {7, 7, 7, 7}}, 1},
      {rgb, {"I420", 1, 1}, {}, 1},
      {rgb, {"I420", 4, 4}, {OV_SRS_INTERLACED}, 1},
      {{"BGR3", 1, 1}, {"YVU9", 8, 8}, {}, 1},
  };
  for (const auto& test : cases) {
    Picture destination(test.to.format, test.to.width, test.to.height);
    const Picture source = Picture(test.from.format, test.from.width, test.from.height).assign({60});
    EXPECT_EQ(convert(source, destination, test.options), test.expected) << "case " << &test - cases;
    EXPECT_EQ(destination.isUntouched(), test.expected == 0) << "case " << &test - cases;
  }
}

TEST(SrsCall, MissingPlanesAndAbsurdSizesAreRefused) {
  const Picture source("I420", 8, 8), destination("I420", 8, 8);
  using Damage = void (*)(srs_ext_descriptor&);
  const Damage cases[] = {[](srs_ext_descriptor& picture) { picture.planes[0] = nullptr; },
                          [](srs_ext_descriptor& picture) { picture.planes[2] = nullptr; },
                          [](srs_ext_descriptor& picture) { picture.width = std::numeric_limits<int32_t>::max(); },
                          [](srs_ext_descriptor& picture) { picture.height = std::numeric_limits<int32_t>::min(); }};
  for (const Damage& damage : cases) {
    for (const bool ofSource : {true, false}) {
      srs_ext_descriptor from = source.descriptor(), to = destination.descriptor();
      damage(ofSource ? from : to);
      EXPECT_EQ(SRScaler(0, OV_FCC_EXT1, &from, 0, 0, 0, OV_FCC_EXT1, &to, 0, 0, 0, 0, 0, nullptr, 0), 0)
          << "case " << &damage - cases << " " << ofSource;
    }
  }
  EXPECT_TRUE(destination.isUntouched());
}

TEST(SrsCall, AStrideShorterThanItsRowIsRefused) {
  // 64 pixels wide, a row of BGR3 holds 192 bytes, of UYVY 128, and of I420 64 in luma and 32 in each chroma plane.
  constexpr int kWidth = 64, kHeight = 16;
  constexpr int kArgument = -1;  ///< The stride argument of SRScaler, and planes that follow each other.
  const struct {
    const char* format;
    int plane;
    int32_t stride;
    int expected;
  } cases[] = {
      {"BGR3", kArgument, 100, 0}, {"BGR3", kArgument, -191, 0},
      {"BGR3", kArgument, 192, 1}, {"BGR3", kArgument, -192, 1},
      {"UYVY", kArgument, 64, 0},  {"UYVY", kArgument, 128, 1},
      {"I420", kArgument, 62, 0},  {"I420", kArgument, 64, 1},
      {"BGR3", 0, 191, 0},         {"BGR3", 0, -100, 0},
      {"UYVY", 0, 127, 0},         {"UYVY", 0, -128, 1},
      {"I420", 0, 63, 0},          {"I420", 1, 31, 0},
      {"I420", 2, -31, 0},         {"I420", 1, 0, 0},
      {"I420", 1, -32, 1},         {"I420", 2, 40, 1},
  };
  for (const auto& test : cases) {
    const std::string partner = test.format == std::string("I420") ? "BGR4" : "I420";
    for (const bool ofSource : {true, false}) {
      // Room for every stride tried, so that a call wrongly accepted stays inside the buffers.
      Picture picture(test.format, kWidth, kHeight, {.padding = 64});
      Picture other(partner, kWidth, kHeight);
      (ofSource ? picture : other).fillWithNoise();
      std::vector<uint8_t> buffer(3 * kHeight * 256, Picture::kUntouched);
      srs_ext_descriptor described = picture.descriptor();
      uint32_t fourcc = OV_FCC_EXT1;
      void* data = &described;
      int32_t stride = 0;
      if (test.plane == kArgument) {
        fourcc = fourccOf(test.format);
        data = buffer.data() + (test.stride < 0 ? (kHeight - 1) * ptrdiff_t{-test.stride} : 0);
        stride = test.stride;
      } else {
        // A bottom-up plane starts at its last row.
        uint8_t*& start = reinterpret_cast<uint8_t*&>(described.planes[test.plane]);
        if (test.stride < 0) start += (picture.rows(test.plane) - 1) * ptrdiff_t{-test.stride};
        described.strides[test.plane] = test.stride;
      }
      srs_ext_descriptor partnerDescribed = other.descriptor();
      const int result = ofSource ? SRScaler(srsWorkers(1), fourcc, data, stride, kWidth, kHeight, OV_FCC_EXT1,
                                             &partnerDescribed, 0, 0, 0, 0, OV_SRS_QUALITY_BEST, nullptr, 0)
                                  : SRScaler(srsWorkers(1), OV_FCC_EXT1, &partnerDescribed, 0, 0, 0, fourcc, data,
                                             stride, kWidth, kHeight, 0, OV_SRS_QUALITY_BEST, nullptr, 0);
      const std::string name = std::string(test.format) + " plane " + std::to_string(test.plane) + " stride " +
                               std::to_string(test.stride) + (ofSource ? " as source" : " as destination");
      EXPECT_EQ(result, test.expected) << name;
      if (test.expected == 1 || ofSource) continue;
      const bool untouched = test.plane == kArgument
                                 ? std::ranges::count(buffer, Picture::kUntouched) == std::ssize(buffer)
                                 : picture.isUntouched();
      EXPECT_TRUE(untouched) << name;
    }
  }
}

struct Job {
  const char *from, *to;
  int width, height;
  Options options;

  Elements run(const Picture& source, int workers) const {
    Options withWorkers = options;
    withWorkers.flags = srsWorkers(workers);
    return converted(source, to, width, height, withWorkers).elements();
  }
  Picture makeSource() const { return Picture(from, 24, 300).fillWithNoise(height); }
};

// More than the engine keeps plans for.
const Job kJobs[] = {
    {"UYVY", "I420", 24, 300, {}},
    {"I420", "BGR4", 20, 333, {}},
    {"BGR3", "YVU9", 24, 141, {OV_SRS_QUALITY_BILINEAR}},
    {"v210", "W010", 8, 17, {}},
    {"YUYV", "I420", 16, 270, {OV_SRS_QUALITY_BEST | OV_SRS_INTERLACED | OV_SRS_SOURCE_BT709}},
    {"I420", "YV12", 30, 131, {OV_SRS_QUALITY_BEST | OV_SRS_DESTINATION_BT709}},
    {"W010", "UYVY", 24, 300, {OV_SRS_QUALITY_NEAREST | OV_SRS_DESTINATION_BT709}},
    {"P210", "Y216", 12, 70, {OV_SRS_QUALITY_BEST | OV_SRS_SOURCE_BT709}},
    {"UYVY", "I420", 24, 150, {.sourceWindow = {0, 299 * OV_SRS_SUBPIXELS, 23 * OV_SRS_SUBPIXELS, 0}}},
    {"UYVY", "I420", 24, 300, {.destinationWindow = {0, 31, 23, 299}}},
};

TEST(SrsWorkers, TheOutputIsTheSameForEveryCount) {
  std::vector<Picture> sources;
  std::vector<Elements> expected;
  for (const Job& job : kJobs) {
    sources.push_back(job.makeSource());
    expected.push_back(job.run(sources.back(), 1));
  }
  // Every job in turn, so that each call finds its plan gone and splits its rows among as many threads as it may,
  // rather than as few as the time of the last call would allow.
  for (const int workers : {2, 3, 5, 8, 16, 31}) {
    for (size_t index = 0; index < std::size(kJobs); ++index) {
      const Job& job = kJobs[index];
      EXPECT_EQ(job.run(sources[index], workers), expected[index])
          << job.from << " to " << job.to << " with " << workers;
    }
  }
}

TEST(SrsWorkers, SimultaneousCallsDoNotDisturbEachOther) {
  std::vector<std::jthread> callers;
  for (const Job& job : kJobs) {
    const Picture source = job.makeSource();
    callers.emplace_back([&job, source, expected = job.run(source, 1)] {
      for (int round = 0; round < 12; ++round) EXPECT_EQ(job.run(source, 1 + round % 4), expected);
    });
  }
}

std::set<std::filesystem::path> threadsOfProcess() {
  return {std::filesystem::directory_iterator("/proc/self/task"), {}};
}

// A thread that has been joined is still listed for a moment, until the system has let it go: these wait for that.

/// The threads of the process once none has ended for a little while.
std::set<std::filesystem::path> settledThreadsOfProcess() {
  auto threads = threadsOfProcess();
  for (int tries = 0; tries < 50; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto now = threadsOfProcess();
    if (now == threads) break;
    threads = std::move(now);
  }
  return threads;
}

/// The threads of the process once they are `expected`, or after a second, well before idle threads end of themselves.
std::set<std::filesystem::path> threadsOfProcessOnceJoinedOnesAreGone(const std::set<std::filesystem::path>& expected) {
  auto threads = threadsOfProcess();
  for (int tries = 0; tries < 100 && threads != expected; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    threads = threadsOfProcess();
  }
  return threads;
}

// However many conversions run at once, and from whatever threads, their bands share about as many threads as there
// are processors; a conversion made inside a task of the worker pool does not wait for the pool.
TEST(SrsWorkers, SimultaneousCallsShareOneBoundedSetOfThreads) {
  constexpr int kCallers = 16;
  const Picture source = Picture("UYVY", 320, 720).fillWithNoise();
  const Job job = {"UYVY", "I420", 320, 720, {OV_SRS_QUALITY_BEST}};
  const Elements expected = job.run(source, 1);
  const size_t before = threadsOfProcess().size();
  std::atomic<size_t> most = 0;
  std::atomic<int> done = 0;
  {
    const auto convertRounds = [&] {
      for (int round = 0; round < 8; ++round) {
        EXPECT_EQ(job.run(source, 16), expected);
        for (size_t now = threadsOfProcess().size(), seen = most;
             now > seen && !most.compare_exchange_weak(seen, now);) {
        }
      }
      ++done;
    };
    std::vector<std::jthread> callers;
    for (int caller = 0; caller < kCallers / 2; ++caller) callers.emplace_back(convertRounds);
    // Others from inside tasks of the worker pool, which runs one list at a time.
    callers.emplace_back([&] {
      struct Task : OvRunTask {
        explicit Task(const std::function<void()>& work) : work(work) {}
        void run() override { work(); }
        std::function<void()> work;
      };
      std::vector<std::unique_ptr<Task>> owned;
      TPtrList<OvRunTask> tasks;
      for (int caller = 0; caller < kCallers / 2; ++caller)
        tasks.append(owned.emplace_back(new Task(convertRounds)).get());
      ov_parallel()->execute(tasks);
    });
  }
  EXPECT_EQ(done, kCallers);
  // The callers, the crew, and the worker pool's threads.
  const size_t bound = before + kCallers + 1 + 2 * size_t(ov_arch_cpu_count(OV_CPU_COUNT_PROCESS));
  EXPECT_LE(most, bound);
}

TEST(SrsWorkers, ThreadsWithNothingToDoEndAfterAWhile) {
  std::thread([] {}).join();  // The thread sanitizer's own thread.
  cleanup_wrapper();          // Earlier tests leave theirs.
  const auto before = settledThreadsOfProcess();
  const Picture source = Picture("UYVY", 48, 48).fillWithNoise();
  const Options options = {OV_SRS_QUALITY_BEST, srsWorkers(4)};
  Picture first("I420", 32, 40);
  ASSERT_EQ(convert(source, first, options), 1);
  EXPECT_GT(threadsOfProcess().size(), before.size());
  for (int tries = 0; tries < 300 && threadsOfProcess() != before; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(threadsOfProcess(), before);
  Picture again("I420", 32, 40);
  ASSERT_EQ(convert(source, again, options), 1);
  EXPECT_EQ(again.elements(), first.elements());
}

TEST(SrsWorkers, TheCallerRunsTheBandsWhenNoThreadCanBeStarted) {
  const Job& job = kJobs[0];
  const Picture source = job.makeSource();
  const NoNewThreads noThreads;
  const Elements result = job.run(source, 16);
  EXPECT_EQ(result, job.run(source, 1));
}

TEST(SrsWorkers, AForkedChildConvertsAndExitsWithoutThem) {
  if (!AllocationLimit::works()) GTEST_SKIP() << "The sanitizers cannot follow threads across a fork";
  const Job& job = kJobs[0];
  const Picture source = job.makeSource();
  const Elements expected = job.run(source, 4);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::exit(job.run(source, 3) == expected ? EXIT_SUCCESS : EXIT_FAILURE);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
}

TEST(SrsResources, ARepeatedConversionStartsNoThreadAndAllocatesNothing) {
  const Picture source("UYVY", 48, 48);
  Picture destination("I420", 32, 40);
  const Options options = {OV_SRS_QUALITY_BEST | OV_SRS_SOURCE_BT709, srsWorkers(4)};
  ASSERT_EQ(convert(source, destination, options), 1);
  const auto threads = threadsOfProcess();
  EXPECT_GE(threads.size(), 4u);
  const AllocationCounter allocations;
  ASSERT_EQ(convert(source, destination, options), 1);
  EXPECT_EQ(allocations.count(), 0);
  EXPECT_EQ(threadsOfProcess(), threads);
}

TEST(SrsResources, TheLibrarysCleanupEndsTheThreadsKeptForTheNextConversion) {
  // The thread sanitizer starts a thread of its own along with the first other one, and earlier tests leave theirs.
  std::thread([] {}).join();
  cleanup_wrapper();
  const auto before = settledThreadsOfProcess();
  const Picture source = Picture("UYVY", 48, 48).fillWithNoise();
  Picture destination("I420", 32, 40);
  const Options options = {OV_SRS_QUALITY_BEST, srsWorkers(4)};
  ASSERT_EQ(convert(source, destination, options), 1);
  EXPECT_GT(threadsOfProcess().size(), before.size());
  const Elements first = destination.elements();

  cleanup_wrapper();
  EXPECT_EQ(threadsOfProcessOnceJoinedOnesAreGone(before), before);
  Picture again("I420", 32, 40);
  ASSERT_EQ(convert(source, again, options), 1);
  EXPECT_EQ(again.elements(), first);
}

TEST(SrsResources, LackOfMemoryAtAnyPointFailsTheCallBeforeItWrites) {
  if (!AllocationLimit::works()) GTEST_SKIP();
  const Picture source = Picture("UYVY", 48, 48).fillWithNoise();
  Picture destination("I420", 34, 36);
  const Options options = {.flags = srsWorkers(4)};
  const auto convertWith = [&](int allocations) {
    const AllocationLimit limit(allocations);
    return convert(source, destination, options);
  };
  int allocations = 0;
  for (; convertWith(allocations) == 0; ++allocations) ASSERT_TRUE(destination.isUntouched()) << allocations;
  EXPECT_GT(allocations, 0);
  EXPECT_EQ(destination.elements(), converted(source, "I420", 34, 36).elements());
}

}  // namespace
