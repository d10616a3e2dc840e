#include "pixconv/band_workers.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

#include "core/arch/cpu.h"

namespace pixconv {
namespace {

using Clock = std::chrono::steady_clock;

/// The other bands mostly end this soon after the caller's own, which is sooner than it could sleep and be woken.
constexpr std::chrono::microseconds kWaitAwake{200};

/// While calls follow each other this closely, a worker looks for the next call until the current one has ended and
/// this long after, before it sleeps. A host that converts frame after frame then pays no wake-up, and one that does
/// other work between frames loses no processor time to waiting workers.
constexpr std::chrono::microseconds kStayAwake{30};

/// The longest a worker waits awake for the others to end a call.
constexpr std::chrono::microseconds kLongestStay{500};

/// One round of waiting awake. It gives the processor to any thread that waits for it, such as a worker of this or
/// another call that holds a band: with more threads than processors, a round that kept the processor would hold up
/// the very bands it waits for, until the scheduler's next turn.
inline void waitARound() { std::this_thread::yield(); }

/// Workers of every pool in the process that are awake between calls. Several hosts that convert at once would
/// otherwise keep more workers waiting awake than there are processors, and push out the threads that hold bands.
constinit std::atomic<int> awakeWorkers = 0;

/// Takes one of the places for a worker that waits awake, if one is free.
bool takeAwakePlace() {
  // Half the processors: the other half run the bands of the calls that are going on.
  static const int mostAwake = std::max(1, ov_arch_cpu_count(OV_CPU_COUNT_PROCESS) / 2);
  for (int awake = awakeWorkers.load(std::memory_order_relaxed); awake < mostAwake;) {
    if (awakeWorkers.compare_exchange_weak(awake, awake + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

void giveBackAwakePlace() { awakeWorkers.fetch_sub(1, std::memory_order_relaxed); }

/// A forked child has none of the threads that held places.
void forgetAwakeWorkersOnFork() {
  pthread_atfork(nullptr, nullptr, [] { awakeWorkers.store(0, std::memory_order_relaxed); });
}

}  // namespace

srs_pool::srs_pool() {
  static std::once_flag forkHandler;
  std::call_once(forkHandler, forgetAwakeWorkersOnFork);
}

srs_pool::~srs_pool() {
  _stopping.store(true, std::memory_order_relaxed);
  _call.fetch_add(1, std::memory_order_release);
  _call.notify_all();
  for (std::thread& thread : _threads) thread.join();
}

void srs_pool::run(int bands, int workers, const Job& job) {
  if (bands == 1) return job(0, 0);
  startWorkers(size_t(workers) - 1);
  _stayAwake.store(Clock::now() - _lastEnd < kStayAwake, std::memory_order_relaxed);
  _job = &job;
  _ended.store(0, std::memory_order_relaxed);
  const uint32_t call = _call.load(std::memory_order_relaxed) + 1;
  _posting.store(Posting{call, workers, 1, bands, 0}.word(), std::memory_order_release);
  _call.store(call, std::memory_order_release);
  // Each wake-up costs the caller a system call; workers that are still awake need none.
  if (size_t(workers) > _threads.size()) {
    _call.notify_all();
  } else {
    for (int worker = 1; worker < workers; ++worker) _call.notify_one();
  }
  runBands(call, 0);
  awaitBands(bands);
  _lastEnd = Clock::now();
}

void srs_pool::startWorkers(size_t count) {
  if (_threads.size() >= count) return;
  try {
    while (_threads.size() < count) _threads.emplace_back(&srs_pool::work, this);
  } catch (const std::exception&) {
    // The threads that exist share the bands.
  }
  // So that the first call finds them ready; one that started later would only take fewer bands.
  for (int running; size_t(running = _running.load(std::memory_order_acquire)) != _threads.size();) {
    _running.wait(running, std::memory_order_acquire);
  }
}

void srs_pool::work() {
  _running.fetch_add(1, std::memory_order_release);
  _running.notify_all();
  for (uint32_t seen = 0;;) {
    seen = awaitCall(seen);
    if (_stopping.load(std::memory_order_relaxed)) return;
    joinCall();
  }
}

uint32_t srs_pool::awaitCall(uint32_t seen) {
  bool awake = _stayAwake.load(std::memory_order_relaxed) && takeAwakePlace();
  Clock::time_point sleepTime = Clock::now() + kLongestStay;
  bool ended = false;
  uint32_t call;
  while ((call = _call.load(std::memory_order_acquire)) == seen) {
    if (!awake) {
      _call.wait(seen, std::memory_order_acquire);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (!ended &&
        _ended.load(std::memory_order_relaxed) == Posting::of(_posting.load(std::memory_order_relaxed)).bands) {
      ended = true;
      sleepTime = std::min(sleepTime, now + kStayAwake);
    }
    if (now < sleepTime) {
      waitARound();
    } else {
      awake = false;
      giveBackAwakePlace();
    }
  }
  if (awake) giveBackAwakePlace();
  return call;
}

void srs_pool::joinCall() noexcept {
  uint64_t word = _posting.load(std::memory_order_relaxed);
  for (Posting posting; (posting = Posting::of(word)).joined < posting.workers && posting.next < posting.bands;) {
    Posting joined = posting;
    ++joined.joined;
    if (_posting.compare_exchange_weak(word, joined.word(), std::memory_order_relaxed)) {
      return runBands(posting.call, posting.joined);
    }
  }
}

void srs_pool::runBands(uint32_t call, int worker) noexcept {
  uint64_t word = _posting.load(std::memory_order_acquire);
  for (;;) {
    const Posting posting = Posting::of(word);
    if (posting.call != call || posting.next >= posting.bands) return;
    if (!_posting.compare_exchange_weak(word, word + 1, std::memory_order_acquire)) continue;
    (*_job)(posting.next, worker);
    if (_ended.fetch_add(1, std::memory_order_release) + 1 == posting.bands) _ended.notify_one();
    word = _posting.load(std::memory_order_acquire);
  }
}

void srs_pool::awaitBands(int bands) {
  const Clock::time_point sleepTime = Clock::now() + kWaitAwake;
  for (int ended; (ended = _ended.load(std::memory_order_acquire)) != bands;) {
    if (Clock::now() < sleepTime) {
      waitARound();
    } else {
      _ended.wait(ended, std::memory_order_acquire);
    }
  }
}

}  // namespace pixconv
