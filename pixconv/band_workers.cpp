#include "pixconv/band_workers.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/arch/cpu.h"

namespace pixconv {
namespace {

using Clock = std::chrono::steady_clock;

/// The other bands mostly end this soon after the caller's own, which is sooner than it could sleep and be woken.
constexpr std::chrono::microseconds kWaitAwake{200};

/// While calls follow each other this closely, a worker looks for the next call until the calls that are going on have
/// ended and this long after, before it sleeps. A host that converts frame after frame then pays no wake-up, and one
/// that does other work between frames loses no processor time to waiting workers.
constexpr std::chrono::microseconds kStayAwake{30};

/// The longest a worker waits awake for the others to end a call.
constexpr std::chrono::microseconds kLongestStay{500};

/// A thread of the crew that has had nothing to do for this long ends; the next call that wants it starts another.
constexpr std::chrono::seconds kIdleLife{5};

/// One round of waiting awake. It gives the processor to any thread that waits for it, such as a worker of this or
/// another call that holds a band: with more threads than processors, a round that kept the processor would hold up
/// the very bands it waits for, until the scheduler's next turn.
inline void waitARound() { std::this_thread::yield(); }

/// Workers that are awake between calls. Several hosts that convert at once would otherwise keep more workers waiting
/// awake than there are processors, and push out the threads that hold bands.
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

}  // namespace

/// The threads that run the bands of every conversion in the process. Each call has a slot, where it posts itself with
/// the number of threads that it wants; free threads find it there without a lock, sleeping ones are woken, and new
/// ones start while the crew is smaller than its bound. A call never waits for a thread to become free: its caller
/// takes the bands that nobody else does.
class BandCrew {
 public:
  /// Calls beyond this many at once convert on their callers' threads alone.
  static constexpr int kSlots = 256;

  static BandCrew& get();
  BandCrew(const BandCrew&) = delete;
  BandCrew& operator=(const BandCrew&) = delete;

  /// A slot of the call's own, or -1 when none is free.
  int attach(srs_pool& call);
  /// Returns when no thread of the crew reads the call any more.
  void detach(int slot);
  void post(int slot, int wanted);
  void withdraw(int slot) {
    _slots[slot].open.store(false, std::memory_order_relaxed);
    _openCalls.fetch_sub(1, std::memory_order_relaxed);
  }
  void release();

 private:
  struct alignas(64) Slot {
    std::atomic<srs_pool*> call = nullptr;
    std::atomic<bool> open = false;
    std::atomic<int> visitors = 0;  // Threads that may still read the call.
  };

  BandCrew() = default;

  void _grow(int count);
  void _joinEnded();
  void _work(uint32_t generation);
  /// Joins a posted call that has room and runs bands of it; false when there is none.
  bool _joinAny();
  void _stayAwake(uint32_t posts);
  /// A forked child has none of the threads: it forgets them.
  void _forgetThreads();

  // One for each processor that the callers leave.
  const int _most = std::max(0, ov_arch_cpu_count(OV_CPU_COUNT_PROCESS) - 1);

  std::array<Slot, kSlots> _slots;
  std::atomic<int> _slotsUsed = 0;  // No slot above is attached.

  std::mutex _mutex;  // Guards what follows, but for the atomic counters, which it guards only where they change.
  // Its waiters in a parent would be awaited in the forked child, which therefore forgets it.
  std::unique_ptr<std::condition_variable> _wake = std::make_unique<std::condition_variable>();
  std::vector<std::unique_ptr<std::thread>> _threads;  // Of this generation, until joined.
  std::vector<std::thread::id> _ended;                 // Threads that have returned or are about to.
  std::atomic<uint32_t> _generation = 0;               // Released threads belong to an earlier one.
  std::atomic<int> _alive = 0;                         // Threads of this generation that have not ended.
  std::atomic<int> _busy = 0;                          // Threads inside a call.
  std::atomic<int> _sleeping = 0;
  std::atomic<int> _openCalls = 0;
  alignas(64) std::atomic<uint32_t> _posts = 0;  // Counts the calls posted; awake threads watch it.
};

namespace {

// Never freed, since workspaces that are destroyed after it at exit still leave their slots.
constinit std::once_flag crewMade;
constinit BandCrew* crew = nullptr;

// Constant-initialised, so that it ends the threads after every static object that is made later and might convert.
struct EndCrewAtExit {
  ~EndCrewAtExit() {
    if (crew) crew->release();
  }
};
constinit EndCrewAtExit endCrewAtExit;

}  // namespace

BandCrew& BandCrew::get() {
  std::call_once(crewMade, [] {
    crew = new BandCrew;
    pthread_atfork([] { crew->_mutex.lock(); }, [] { crew->_mutex.unlock(); },
                   [] {
                     crew->_forgetThreads();
                     crew->_mutex.unlock();
                   });
  });
  return *crew;
}

int BandCrew::attach(srs_pool& call) {
  const std::scoped_lock lock(_mutex);
  for (int slot = 0; slot < kSlots; ++slot) {
    srs_pool* none = nullptr;
    if (!_slots[slot].call.compare_exchange_strong(none, &call, std::memory_order_relaxed)) continue;
    if (slot >= _slotsUsed.load(std::memory_order_relaxed)) _slotsUsed.store(slot + 1, std::memory_order_release);
    return slot;
  }
  return -1;
}

void BandCrew::detach(int slot) {
  Slot& place = _slots[slot];
  place.open.store(false, std::memory_order_relaxed);
  place.call.store(nullptr, std::memory_order_seq_cst);
  for (int visitors; (visitors = place.visitors.load(std::memory_order_seq_cst)) != 0;) {
    place.visitors.wait(visitors, std::memory_order_acquire);
  }
}

void BandCrew::post(int slot, int wanted) {
  _slots[slot].open.store(true, std::memory_order_release);
  _openCalls.fetch_add(1, std::memory_order_relaxed);
  _posts.fetch_add(1, std::memory_order_seq_cst);
  // Threads that are awake find the call on their own; each sleeping one costs a system call.
  const int free = _alive.load(std::memory_order_relaxed) - _busy.load(std::memory_order_relaxed);
  if (_sleeping.load(std::memory_order_seq_cst) == 0 && (wanted <= free || _alive >= _most)) return;
  int woken = 0;
  {
    const std::scoped_lock lock(_mutex);
    woken = std::min(wanted, _sleeping.load(std::memory_order_relaxed));
    if (wanted > free) _grow(std::min(wanted - free, _most - _alive.load(std::memory_order_relaxed)));
  }
  for (; woken > 0; --woken) _wake->notify_one();
}

void BandCrew::release() {
  std::vector<std::unique_ptr<std::thread>> threads;
  {
    const std::scoped_lock lock(_mutex);
    _generation.fetch_add(1, std::memory_order_relaxed);
    threads = std::move(_threads);
    _threads.clear();
    _ended.clear();
    _alive.store(0, std::memory_order_relaxed);
  }
  _wake->notify_all();
  for (const auto& thread : threads) thread->join();
}

void BandCrew::_grow(int count) {
  _joinEnded();
  try {
    for (int started = 0; started < count; ++started) {
      _threads.push_back(nullptr);
      _threads.back() = std::make_unique<std::thread>(&BandCrew::_work, this, _generation.load());
      _alive.fetch_add(1, std::memory_order_relaxed);
    }
  } catch (const std::exception&) {
    // The threads that exist share the bands.
    if (!_threads.empty() && !_threads.back()) _threads.pop_back();
  }
}

void BandCrew::_joinEnded() {
  for (const std::thread::id id : _ended) {
    const auto ended = std::ranges::find(_threads, id, [](const auto& thread) { return thread->get_id(); });
    if (ended == _threads.end()) continue;
    (*ended)->join();
    _threads.erase(ended);
  }
  _ended.clear();
}

void BandCrew::_work(uint32_t generation) {
  const auto current = [&] { return _generation.load(std::memory_order_relaxed) == generation; };
  while (current()) {
    const uint32_t posts = _posts.load(std::memory_order_seq_cst);
    if (_joinAny()) continue;
    std::unique_lock lock(_mutex);
    _sleeping.fetch_add(1, std::memory_order_seq_cst);
    const bool called =
        _wake->wait_for(lock, kIdleLife, [&] { return !current() || _posts.load(std::memory_order_seq_cst) != posts; });
    _sleeping.fetch_sub(1, std::memory_order_relaxed);
    if (called) continue;
    _alive.fetch_sub(1, std::memory_order_relaxed);
    _ended.push_back(std::this_thread::get_id());
    return;
  }
}

bool BandCrew::_joinAny() {
  const int used = _slotsUsed.load(std::memory_order_acquire);
  for (int slot = 0; slot < used; ++slot) {
    Slot& place = _slots[slot];
    if (!place.open.load(std::memory_order_acquire)) continue;
    place.visitors.fetch_add(1, std::memory_order_seq_cst);
    srs_pool* call = place.call.load(std::memory_order_seq_cst);
    bool joined = false;
    bool stayAwake = false;
    uint32_t posts = 0;
    if (call && srs_pool::Posting::of(call->_posting.load(std::memory_order_acquire)).hasRoom()) {
      joined = true;
      stayAwake = call->_stayAwake.load(std::memory_order_relaxed);
      posts = _posts.load(std::memory_order_relaxed);
      _busy.fetch_add(1, std::memory_order_relaxed);
      call->joinCall();
      _busy.fetch_sub(1, std::memory_order_relaxed);
    }
    // The last that it reads of the call.
    if (place.visitors.fetch_sub(1, std::memory_order_release) == 1) place.visitors.notify_all();
    if (joined) {
      if (stayAwake) _stayAwake(posts);
      return true;
    }
  }
  return false;
}

void BandCrew::_stayAwake(uint32_t posts) {
  if (!takeAwakePlace()) return;
  Clock::time_point sleepTime = Clock::now() + kLongestStay;
  bool ended = false;
  while (_posts.load(std::memory_order_acquire) == posts) {
    const Clock::time_point now = Clock::now();
    if (!ended && _openCalls.load(std::memory_order_relaxed) == 0) {
      ended = true;
      sleepTime = std::min(sleepTime, now + kStayAwake);
    }
    if (now >= sleepTime) break;
    waitARound();
  }
  giveBackAwakePlace();
}

void BandCrew::_forgetThreads() {
  static_cast<void>(_wake.release());
  _wake = std::make_unique<std::condition_variable>();
  for (auto& thread : _threads) static_cast<void>(thread.release());
  _threads.clear();
  _ended.clear();
  for (Slot& slot : _slots) {
    slot.open.store(false, std::memory_order_relaxed);
    slot.visitors.store(0, std::memory_order_relaxed);
  }
  _openCalls.store(0, std::memory_order_relaxed);
  _generation.fetch_add(1, std::memory_order_relaxed);
  _alive.store(0, std::memory_order_relaxed);
  _busy.store(0, std::memory_order_relaxed);
  _sleeping.store(0, std::memory_order_relaxed);
  // Only the crew's threads take places to wait awake, and a forked child has none of them.
  awakeWorkers.store(0, std::memory_order_relaxed);
}

srs_pool::srs_pool() = default;

srs_pool::~srs_pool() {
  if (_slot >= 0) BandCrew::get().detach(_slot);
}

void srs_pool::releaseThreads() { BandCrew::get().release(); }

void srs_pool::run(int bands, int workers, const Job& job) {
  if (bands == 1) return job(0, 0);
  BandCrew& crew = BandCrew::get();
  if (_slot < 0) _slot = crew.attach(*this);
  if (_slot < 0) {
    for (int band = 0; band < bands; ++band) job(band, 0);
    return;
  }
  _stayAwake.store(Clock::now() - _lastEnd < kStayAwake, std::memory_order_relaxed);
  _job = &job;
  _ended.store(0, std::memory_order_relaxed);
  const uint32_t call = Posting::of(_posting.load(std::memory_order_relaxed)).call + 1;
  _posting.store(Posting{call, workers, 1, bands, 0}.word(), std::memory_order_release);
  crew.post(_slot, workers - 1);
  runBands(call, 0);
  awaitBands(bands);
  crew.withdraw(_slot);
  _lastEnd = Clock::now();
}

void srs_pool::joinCall() noexcept {
  uint64_t word = _posting.load(std::memory_order_relaxed);
  for (Posting posting; (posting = Posting::of(word)).hasRoom();) {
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
