/*
 * Exercises the thread, semaphore, event, lock and processor functions with real threads. Bodies
 * capture local variables by reference, so a test has to join the thread or wait for its last
 * signal before those variables go. Several checks would hang rather than fail if the behaviour
 * broke, because they wait without a limit.
 */
#include "core/arch/thread.h"

#include <gmock/gmock.h>
#include <sched.h>

#include <thread>

#include "core/arch/cpu.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/base/threads.h"
#include "tests/support/log_capture.h"
#include "tests/support/no_new_threads.h"

namespace {

// Passes the body by address, so it must outlive the thread. The lambda captures nothing, which
// lets it convert to the plain function pointer that thread creation takes.
template <class Body>
OvThreadHandle startThread(Body& body, OvThreadId* id = nullptr) {
  const auto proc = [](void* argument) {
    (*static_cast<Body*>(argument))();
    return 0u;
  };
  OvThreadHandle thread = nullptr;
  EXPECT_EQ(ov_arch_thread_create(&thread, proc, &body, id), OV_OK);
  return thread;
}

void finishThread(OvThreadHandle& thread) {
  ov_arch_thread_join(&thread, OV_WAIT_FOREVER);
  ov_arch_thread_close(&thread);
}

TEST(Semaphore, CountsUpToItsMaximum) {
  OvSemHandle sem;
  // A start value of 3 exceeds the maximum of 2. The handle stays invalid, and waiting on it
  // returns at once even with an unlimited time.
  EXPECT_EQ(ov_arch_sem_create(&sem, 3, 2), OV_CREATE_FAILED);
  EXPECT_FALSE(ov_arch_sem_is_valid(&sem));
  EXPECT_EQ(ov_arch_sem_wait(&sem, OV_WAIT_FOREVER), OV_WAIT_TIMEOUT);

  ASSERT_EQ(ov_arch_sem_create(&sem, 1, 2), OV_OK);
  int previous = -1;
  EXPECT_TRUE(ov_arch_sem_post(&sem, &previous));
  // The value handed back is the count before the post: 1 became 2, so the next post is refused
  // and exactly two waits succeed.
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(ov_arch_sem_post(&sem));
  EXPECT_EQ(ov_arch_sem_wait(&sem, 0), OV_WAIT_SIGNALLED);
  EXPECT_EQ(ov_arch_sem_wait(&sem, 0), OV_WAIT_SIGNALLED);
  EXPECT_EQ(ov_arch_sem_wait(&sem, 2), OV_WAIT_TIMEOUT);

  // The wait that timed out must not swallow the next post, and any negative time waits for it.
  const std::jthread poster([&] { ov_arch_sem_post(&sem); });
  EXPECT_EQ(ov_arch_sem_wait(&sem, -5), OV_WAIT_SIGNALLED);
  ov_arch_sem_close(&sem);
  EXPECT_FALSE(ov_arch_sem_is_valid(&sem));
}

TEST(Event, StaysSetOnlyWithManualReset) {
  for (const bool manual : {false, true}) {
    OvEventHandle event;
    ASSERT_EQ(ov_arch_event_create(&event, manual, true), OV_OK);
    // Setting an event that is already set succeeds but does not add up. The first wait consumes
    // an automatic event, so the second times out, while a manual one stays set.
    EXPECT_TRUE(ov_arch_event_set(&event));
    EXPECT_EQ(ov_arch_event_wait(&event, 0), OV_WAIT_SIGNALLED);
    EXPECT_EQ(ov_arch_event_wait(&event, 0), manual ? OV_WAIT_SIGNALLED : OV_WAIT_TIMEOUT);
    EXPECT_TRUE(ov_arch_event_set(&event));
    EXPECT_TRUE(ov_arch_event_reset(&event));
    EXPECT_EQ(ov_arch_event_wait(&event, 1), OV_WAIT_TIMEOUT);
    EXPECT_TRUE(ov_arch_event_close(&event));
    EXPECT_FALSE(ov_arch_event_set(&event));
  }
}

TEST(Thread, JoinHonoursItsTimeOutAndMayBeRepeatedFromSeveralThreads) {
  OVThreads::OvEvent proceed;
  // A plain bool is enough: it is read while the thread is held at proceed, and after that only
  // behind a join.
  bool finished = false;
  auto body = [&] {
    proceed.wait();
    finished = true;
  };
  OvThreadHandle thread = startThread(body);
  EXPECT_EQ(ov_arch_thread_join(&thread, 1), 0);
  EXPECT_FALSE(finished);

  const auto joinAndCheck = [&] {
    ov_arch_thread_join(&thread, OV_WAIT_FOREVER);
    EXPECT_TRUE(finished);
  };
  {
    // Both threads may be waiting in the join when the body is released, and each must see its
    // result. They end with this block, before the handle is joined once more and closed.
    const std::jthread first(joinAndCheck), second(joinAndCheck);
    proceed.post();
  }
  joinAndCheck();
  ov_arch_thread_close(&thread);
  EXPECT_FALSE(ov_arch_thread_is_valid(&thread));
}

TEST(Thread, RunsOnAfterItsHandleIsClosed) {
  OVThreads::OvEvent proceed, finished;
  auto body = [&] {
    proceed.wait();
    finished.post();
  };
  OvThreadHandle thread = startThread(body);
  ov_arch_thread_close(&thread);
  proceed.post();
  // With the handle closed there is nothing left to join, so this wait keeps the captured events
  // alive until the thread has used them.
  finished.wait();
}

TEST(Thread, HasItsOwnIdAndPriority) {
  OvThreadHandle self;
  ov_arch_thread_self(&self);
  ov_arch_thread_set_priority(&self, -1);

  OvThreadId givenId, seenId, ownId;
  int priority = 99;
  auto body = [&] {
    ov_arch_thread_self_id(&seenId);
    // The handle from thread_self means whichever thread uses it: here it gives the new thread's
    // own 0, and setting 2 through it leaves the creator at -1.
    ov_arch_thread_get_priority(&self, &priority);
    ov_arch_thread_set_priority(&self, 2);
  };
  OvThreadHandle thread = startThread(body, &givenId);
  ov_arch_thread_join(&thread, OV_WAIT_FOREVER);
  ov_arch_thread_self_id(&ownId);
  EXPECT_TRUE(ov_arch_thread_id_equal(&givenId, &seenId));
  EXPECT_FALSE(ov_arch_thread_id_equal(&givenId, &ownId));
  EXPECT_EQ(priority, 0);
  // The priority of a finished thread can still be read until its handle is closed.
  ov_arch_thread_get_priority(&thread, &priority);
  EXPECT_EQ(priority, 2);
  ov_arch_thread_get_priority(&self, &priority);
  EXPECT_EQ(priority, -1);
  ov_arch_thread_close(&thread);
}

TEST(Thread, ReportsAFailedStartAndSurvivesAnException) {
  const LogCapture log;
  auto body = [] { throw OvException("boom"); };
  OvThreadHandle thread = startThread(body);
  finishThread(thread);
  // The exception ends in the log instead of terminating the process, which is what C++ does when
  // one leaves a thread function.
  EXPECT_TRUE(log.contains("boom"));

  const NoNewThreads noThreads;
  const OvThreadProc idle = [](void*) { return 0u; };
  EXPECT_EQ(ov_arch_thread_create(&thread, idle, nullptr), OV_CREATE_FAILED);
  EXPECT_FALSE(ov_arch_thread_is_valid(&thread));
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  OVThreads::OvCriticalSection section;
  int counter = 0;
  const auto count = [&] {
    for (int i = 0; i < 2000; ++i) {
      const OVThreads::OvLock outer(&section);
      const int seen = counter;
      { const OVThreads::OvLock inner(&section); }
      // If releasing the inner lock gave up the outer one too, the other thread could count
      // between the read and this write, and the sum would fall short of 2 × 2000.
      counter = seen + 1;
    }
  };
  { const std::jthread first(count), second(count); }
  EXPECT_EQ(counter, 4000);

  // A copy is a lock of its own: another thread gets it while the original is held.
  const OVThreads::OvLock held(&section);
  OVThreads::OvCriticalSection copy = section;
  copy = section;
  // This thread is joined first at the end of the test, while held is still locked; a lock shared
  // with the copy would block it for good.
  const std::jthread other([&] { const OVThreads::OvLock lock(&copy); });
}

TEST(Processor, CountFollowsTheAffinityOnlyWhenAskedTo) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  const int system = ov_arch_cpu_count(OV_CPU_COUNT_SYSTEM);
  int first = 0;
  while (!CPU_ISSET(first, &original)) ++first;
  // The mask has 32 bits, and shifting 1u by 32 or more is undefined.
  if (first >= 32) GTEST_SKIP() << "no processor that a 32-bit mask can name";

  OvThreadHandle self;
  ov_arch_thread_self(&self);
  ov_arch_thread_set_affinity(&self, 1u << first);
  EXPECT_EQ(ov_arch_cpu_count(OV_CPU_COUNT_PROCESS), 1);
  EXPECT_EQ(ov_arch_cpu_count(OV_CPU_COUNT_SYSTEM), system);
  // Without this, later tests on this thread would stay confined to one processor.
  sched_setaffinity(0, sizeof original, &original);
}

}  // namespace
