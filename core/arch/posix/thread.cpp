/*
 * Runs threads behind handles that can be joined with a time limit or closed while the thread
 * still runs. Thread and handle share one ThreadState. The thread opens its `ended` gate as its
 * last act, and a join waits there before it joins the std::thread, which has no timed join. The
 * calling thread's handle is one shared object without a state, resolved through thread-local
 * variables.
 */
#include "core/arch/thread.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/arch/posix/gate.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/job_context.h"
#include "core/base/exception.h"
#include "core/base/status.h"

namespace {

// Starts at 1, which leaves 0 in hostThreadId to mean that no id was given yet.
OvThreadId newThreadId() {
  static std::atomic<OvThreadId> last = 0;
  return ++last;
}

/// Shared by a thread and its handle, either of which may go first.
struct ThreadState {
  const OvThreadId id = newThreadId();
  std::atomic<int> priority = 0;
  Gate ended{0, 1, true};
  std::mutex lock;  // Guards the members below.
  std::thread thread;
  bool running = true;
};

// The host's threads have no ThreadState and use the two numbers instead.
thread_local ThreadState* ownState = nullptr;
thread_local OvThreadId hostThreadId = 0;
thread_local std::atomic<int> hostThreadPriority = 0;

// An exception that left the thread's function would end the whole process.
void callGuarded(OvThreadProc proc, void* argument) {
  try {
    proc(argument);
  } catch (const OvException& error) {
    ov_dbg()->error("Thread ended by an exception: %s", error.what());
  } catch (const std::exception& error) {
    ov_dbg()->error("Thread ended by an exception: %s", error.what());
  } catch (...) {
    ov_dbg()->error("Thread ended by an unknown exception");
  }
}

void runThread(const std::shared_ptr<ThreadState>& state, OvThreadProc proc, void* argument) {
  ownState = state.get();
  callGuarded(proc, argument);
  ownState = nullptr;
  {
    // Under the lock, so that a thread setting the affinity cannot see `running` as true and then
    // use the native handle of one that has gone on to end.
    const std::scoped_lock lock(state->lock);
    state->running = false;
  }
  // The gate stays open, so every join gets through, however late.
  state->ended.open();
}

void setAffinity(pthread_t thread, uint32_t processorMask) {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  // Bit i stands for processor i: a mask of 5 selects processors 0 and 2.
  for (int i = 0; processorMask != 0; ++i, processorMask >>= 1) {
    if (processorMask & 1) CPU_SET(i, &processors);
  }
  pthread_setaffinity_np(thread, sizeof processors, &processors);
}

}  // namespace

struct OvArchThread {
  std::shared_ptr<ThreadState> state;  // Null in the handle that stands for the calling thread.
};

namespace {

constinit OvArchThread callingThread;

// The number is only stored and read back; no call here passes it to the scheduler.
std::atomic<int>& priorityOf(const OvArchThread& thread) {
  if (thread.state) return thread.state->priority;
  return ownState ? ownState->priority : hostThreadPriority;
}

}  // namespace

int ov_arch_thread_create(OvThreadHandle* thread, OvThreadProc proc, void* argument, OvThreadId* id) {
  *thread = nullptr;
  try {
    const auto state = std::make_shared<ThreadState>();
    // The new thread may use its handle and id before this call returns.
    *thread = new OvArchThread{state};
    if (id) *id = state->id;
    // Held until `thread` is assigned. A quick thread that closes its own handle would otherwise
    // find nothing to detach, and the std::thread, still joinable, would end the process when
    // destroyed.
    const std::scoped_lock lock(state->lock);
    state->thread = startJobThread([state, proc, argument] { runThread(state, proc, argument); });
    return OV_OK;
  } catch (const std::exception&) {
    delete std::exchange(*thread, nullptr);
    return OV_CREATE_FAILED;
  }
}

int ov_arch_thread_join(const OvThreadHandle* thread, int ms) {
  // A reference of our own, because another thread that joins may close the handle meanwhile.
  const std::shared_ptr<ThreadState> state = *thread ? (*thread)->state : nullptr;
  // A thread that joins itself would wait for its own end. This case, a time-out and a missing
  // state all return 0, like a completed join.
  if (!state || state.get() == ownState || !state->ended.wait(ms)) return 0;

  const std::scoped_lock lock(state->lock);
  // Another join may have been here first, or a close may have detached the thread.
  if (state->thread.joinable()) state->thread.join();
  return 0;
}

int ov_arch_thread_close(OvThreadHandle* thread) {
  OvArchThread* const handle = std::exchange(*thread, nullptr);
  // The calling thread's handle was not allocated, so it must not be deleted.
  if (!handle || handle == &callingThread) return 0;

  // Declared before the lock, so that the mutex is released before the handle goes, which may take
  // the state and its mutex along.
  const std::unique_ptr<OvArchThread> owner(handle);
  const std::scoped_lock lock(handle->state->lock);
  if (handle->state->thread.joinable()) handle->state->thread.detach();
  return 0;
}

int ov_arch_thread_self(OvThreadHandle* thread) {
  *thread = &callingThread;
  return 0;
}

int ov_arch_thread_self_id(OvThreadId* id) {
  // A host thread gets its id when it first asks, and keeps it.
  if (!ownState && hostThreadId == 0) hostThreadId = newThreadId();
  *id = ownState ? ownState->id : hostThreadId;
  return 0;
}

int ov_arch_thread_set_affinity(const OvThreadHandle* thread, uint32_t processorMask) {
  if (*thread == &callingThread) {
    setAffinity(pthread_self(), processorMask);
  } else if (*thread) {
    ThreadState& state = *(*thread)->state;
    const std::scoped_lock lock(state.lock);
    // For a thread that has ended the C library would set the caller's affinity.
    if (state.running) setAffinity(state.thread.native_handle(), processorMask);
  }
  return 0;
}

int ov_arch_thread_get_priority(const OvThreadHandle* thread, int* priority) {
  *priority = *thread ? priorityOf(**thread).load() : 0;
  return 0;
}

int ov_arch_thread_set_priority(const OvThreadHandle* thread, int priority) {
  if (*thread) priorityOf(**thread) = priority;
  return 0;
}

bool ov_arch_thread_id_equal(const OvThreadId* a, const OvThreadId* b) { return *a == *b; }

bool ov_arch_thread_is_valid(const OvThreadHandle* thread) { return *thread != nullptr; }

void ov_arch_thread_clear(OvThreadHandle* thread) { *thread = nullptr; }

// Zero or a negative time only gives up the rest of the time slice.
void ov_arch_sleep(int ms) {
  if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  } else {
    std::this_thread::yield();
  }
}
