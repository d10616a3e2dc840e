#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace pixconv {

/// Threads that run the bands of one conversion at a time and sleep between conversions.
class srs_pool {
 public:
  using Job = std::function<void(int band, int worker)>;

  static constexpr int kMostBands = 255;  ///< And workers.

  srs_pool();
  ~srs_pool();

  /// Calls `job`, which must not throw (the program ends if it does), once for each band, on at most `workers` threads
  /// at once, and returns when all have ended. The second argument of `job` tells the threads apart: it is below
  /// `workers`, and 0 on the caller's thread, which takes bands like the others, so none waits for a thread that is
  /// slow to wake or could not be started. Only one thread at a time may call.
  void run(int bands, int workers, const Job& job);

 private:
  /// Which call the bands belong to, how many threads may help with it and have joined, how many bands it has and the
  /// next that nobody has taken, in one word. A thread joins and takes each band by one compare-and-swap, and a thread
  /// that is late for one call can never take a band of the next.
  struct Posting {
    uint32_t call;
    int workers, joined, bands, next;

    static Posting of(uint64_t word) {
      return {uint32_t(word >> 32), int(word >> 24 & 0xFF), int(word >> 16 & 0xFF), int(word >> 8 & 0xFF),
              int(word & 0xFF)};
    }
    uint64_t word() const {
      return uint64_t{call} << 32 | uint64_t(workers) << 24 | uint64_t(joined) << 16 | uint64_t(bands) << 8 |
             uint64_t(next);
    }
  };

  void startWorkers(size_t count);
  void work();
  /// Joins the call that is posted, if it has room, and takes and runs its bands while any are left.
  void joinCall() noexcept;
  /// Never throws: a job that did would leave the others running a job whose caller had returned.
  void runBands(uint32_t call, int worker) noexcept;
  /// Returns the number of the first call after `seen`; stopping the pool counts as one. A worker waits for it awake
  /// only after a call that came soon after the last, and only while a place for it is free among those of the process.
  uint32_t awaitCall(uint32_t seen);
  void awaitBands(int bands);

  std::vector<std::thread> _threads;
  std::chrono::steady_clock::time_point _lastEnd;  ///< Of the last call with several bands.
  const Job* _job = nullptr;  ///< Written before a call is posted, and read only by those that took one of its bands.

  // Each on a line of its own: the workers write the first two, and watch the third.
  alignas(64) std::atomic<uint64_t> _posting = 0;
  alignas(64) std::atomic<int> _ended = 0;  ///< Bands of the current call.
  alignas(64) std::atomic<uint32_t> _call = 0;
  std::atomic<bool> _stayAwake = false;  ///< Whether this call came soon after the last.
  std::atomic<bool> _stopping = false;
  std::atomic<int> _running = 0;  ///< The threads that have started.
};

}  // namespace pixconv
