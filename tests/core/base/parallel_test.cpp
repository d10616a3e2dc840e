/*
 * Checks the thread pool that runs lists of tasks, and the splitting of rows into bands on top of
 * it. Tasks builds a list whose entries record how often and on which thread they ran; a test
 * passes the list to execute and inspects the records after it returns. Latches force tasks to
 * overlap where a test needs several workers at once. Some tests use pools of their own, others
 * the shared one from ov_parallel, whose size they leave changed.
 */
#include "core/base/parallel.h"

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/arch/cpu.h"
#include "core/base/detail/bands.h"
#include "core/base/exception.h"
#include "core/value/ptr_list.h"
#include "tests/support/allocations.h"
#include "tests/support/log_capture.h"
#include "tests/support/no_new_threads.h"

namespace {

using testing::Each;
using testing::Not;

/// Tasks that count their runs and note their threads.
class Tasks {
 public:
  // The list holds pointers into _tasks, and the tasks point back to this object. So _tasks gets
  // its full size at once and must not grow, and the object must stay in place until the list has
  // run.
  explicit Tasks(
      int count, std::function<void(int)> work = [](int) {})
      : runs(count), threads(count), _work(std::move(work)), _tasks(count) {
    for (int i = 0; i < count; ++i) {
      _tasks[i].owner = this;
      _tasks[i].index = i;
      list.append(&_tasks[i]);
    }
  }

  TPtrList<OvRunTask> list;
  std::vector<int> runs;
  std::vector<std::thread::id> threads;

 private:
  struct Task : OvRunTask {
    void run() override {
      // No lock is needed, as a task writes just the elements at its own index.
      ++owner->runs[index];
      owner->threads[index] = std::this_thread::get_id();
      owner->_work(index);
    }
    Tasks* owner;
    int index;
  };

  std::function<void(int)> _work;
  std::vector<Task> _tasks;
};

TEST(Parallel, RunsEveryTaskOnceOnAllWorkersTogether) {
  OvParallelProcessor pool;
  pool.init(4);
  // The second round shows that the pool starts again with the same size.
  for (int round = 0; round < 2; ++round) {
    // The first four tasks wait here for one another, so the test can go on only if four threads
    // run them at the same time. That makes the count of four thread ids below certain and not a
    // matter of timing.
    std::latch firstFour(4);
    Tasks tasks(20, [&](int index) {
      if (index < 4) firstFour.arrive_and_wait();
    });
    EXPECT_EQ(pool.execute(tasks.list), 0);
    EXPECT_THAT(tasks.runs, Each(1));
    EXPECT_THAT(tasks.threads, Each(Not(std::this_thread::get_id())));
    EXPECT_EQ(std::set(tasks.threads.begin(), tasks.threads.end()).size(), 4u);
    pool.cleanup();
  }
}

TEST(Parallel, RunsOnTheCallerWhenWorkersWouldNotHelpOrCannotStart) {
  OvParallelProcessor pool;
  const auto expectInline = [&](int threads, int count) {
    pool.init(threads);
    Tasks tasks(count);
    pool.execute(tasks.list);
    // The pool keeps reporting the requested size, even where no worker could be started.
    EXPECT_EQ(pool.nrThreads(), threads);
    EXPECT_THAT(tasks.threads, Each(std::this_thread::get_id()));
  };
  expectInline(8, 1);
  expectInline(1, 5);
  const NoNewThreads noThreads;
  expectInline(4, 5);
}

TEST(Parallel, StartsOnceWithAWorkerPerProcessor) {
  OvParallelProcessor pool;
  Tasks tasks(2);
  const LogCapture log;
  // The pool was not given a size, so the first list starts it with the default one. The second
  // must not start it again, or the message would be logged twice.
  pool.execute(tasks.list);
  pool.execute(tasks.list);
  EXPECT_EQ(log.count("[parallel] Initing " + std::to_string(ov_arch_cpu_count()) + " threads", OV_LOG_INFO), 1);
}

TEST(Parallel, AllocatesNothingOnceItsWorkersRun) {
  OvParallelProcessor& pool = *ov_parallel();
  pool.init(3);
  // A thread may allocate as it starts, so all three must be past that.
  std::latch running(3);
  forEachIndex(pool, 3, [&](int) { running.arrive_and_wait(); });

  Tasks tasks(100);
  const AllocationCounter allocations;
  pool.execute(tasks.list);
  forEachBand(100, [](int, int) {});
  EXPECT_EQ(allocations.count(), 0);
  // A change of size starts new workers, which must allocate. This proves that the counter sees
  // allocations at all, so the zero above means something.
  pool.init(2);
  EXPECT_GT(allocations.count(), 0);
}

std::chrono::nanoseconds processorTime() {
  timespec time;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

TEST(Parallel, IdleWorkersUseNoProcessorTime) {
  OvParallelProcessor pool;
  pool.init(8);
  // Every worker takes a task, and all are running together before any returns to wait.
  std::latch allEight(8);
  forEachIndex(pool, 8, [&](int) { allEight.arrive_and_wait(); });
  Tasks tasks(64);
  pool.execute(tasks.list);

  // Workers that spin would take up to eight times these 200 ms of processor time, and waiting ones none; the margin
  // is for what a sanitizer's own thread does meanwhile.
  const std::chrono::nanoseconds before = processorTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LT(processorTime() - before, std::chrono::milliseconds(5));
}

TEST(Parallel, HandsTheEarliestExceptionToTheCallerAndStaysUsable) {
  OvParallelProcessor pool;
  pool.init(3);
  // Eight of the twelve tasks throw, on several threads and in no fixed order in time. The caller
  // must get the exception of index 4, the first in the list, and the remaining tasks must still
  // run.
  Tasks failing(12, [](int index) {
    if (index >= 4) throw OvParamException(index == 4 ? "earliest" : "later");
  });
  try {
    pool.execute(failing.list);
    ADD_FAILURE() << "no exception";
  } catch (const OvParamException& error) {
    EXPECT_STREQ(error.what(), "earliest");
  }
  EXPECT_THAT(failing.runs, Each(1));

  Tasks next(5);
  EXPECT_EQ(pool.execute(next.list), 0);
  EXPECT_THAT(next.runs, Each(1));
}

TEST(Parallel, ListsFromSeveralThreadsTakeTurns) {
  OvParallelProcessor pool;
  pool.init(3);
  std::atomic<int> running[2] = {};
  const auto submit = [&](int caller) {
    // A task that sees the other caller's counter above zero has met a task of the other list, so
    // the two lists were mixed.
    Tasks tasks(6, [&](int) {
      ++running[caller];
      EXPECT_EQ(running[1 - caller], 0);
      --running[caller];
    });
    for (int i = 0; i < 50; ++i) pool.execute(tasks.list);
    EXPECT_THAT(tasks.runs, Each(50));
  };
  // The threads join at the end of the scope, before the pool, the counters and the lambda that
  // they use are destroyed.
  const std::jthread first(submit, 0), second(submit, 1);
}

// The child has none of the workers: it runs lists with workers of its own and ends without waiting for the others.
TEST(Parallel, AForkedChildRunsListsAndExits) {
  if (!AllocationLimit::works()) GTEST_SKIP() << "The sanitizers cannot follow threads across a fork";
  Tasks before(8);
  ov_parallel()->execute(before.list);
  const int size = ov_parallel()->nrThreads();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If the child hangs, the signal ends it after 20 seconds, and the parent sees a status other
    // than 0 instead of waiting for ever.
    alarm(20);
    Tasks tasks(8);
    ov_parallel()->execute(tasks.list);
    const bool ranOnce = std::ranges::all_of(tasks.runs, [](int runs) { return runs == 1; });
    // Unlike _exit, std::exit runs exit handlers and static destructors, so the orderly end of the
    // child is tested too.
    std::exit(ranOnce && ov_parallel()->nrThreads() == size ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
}

TEST(Bands, CoverEveryRowOnce) {
  using Bands = std::set<std::pair<int, int>>;
  // With four workers, 31 rows stay together and 32 are split. For 39 rows in steps of 2, the cuts
  // at 9.75, 19.5 and 29.25 come down to the even rows 8, 18 and 28, and the last band takes the
  // odd row.
  const struct {
    int rows, step;
    Bands bands;
  } cases[] = {
      {0, 1, {}},
      {31, 1, {{0, 31}}},
      {32, 1, {{0, 8}, {8, 16}, {16, 24}, {24, 32}}},
      {39, 2, {{0, 8}, {8, 18}, {18, 28}, {28, 39}}},
      {40, 16, {{0, 40}}},
  };
  ov_parallel()->init(4);
  for (const auto& expected : cases) {
    std::mutex lock;
    Bands bands;
    forEachBand(expected.rows, expected.step, [&](int first, int end) {
      const std::scoped_lock guard(lock);
      bands.emplace(first, end);
    });
    EXPECT_EQ(bands, expected.bands) << expected.rows;
  }
}

}  // namespace
