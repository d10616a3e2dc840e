#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace pixconv {

/// Hands the bands of one conversion at a time to the threads of the process's band crew, which every conversion
/// shares: there are never more of them than about the processors, however many conversions run at once, and those
/// that have had nothing to do for a while end.
class srs_pool {
 public:
  using Job = std::function<void(int band, int worker)>;

  static constexpr int kMostBands = 255;  ///< And workers.

  srs_pool();
  ~srs_pool();
  srs_pool(const srs_pool&) = delete;
  srs_pool& operator=(const srs_pool&) = delete;

  /// Calls `job`, which must not throw (the program ends if it does), once for each band, on at most `workers` threads
  /// at once, and returns when all have ended. The second argument of `job` tells the threads apart: it is below
  /// `workers`, and 0 on the caller's thread, which takes bands like the others, so none waits for a thread that is
  /// busy elsewhere, slow to wake or could not be started. A job may convert in turn. Only one thread at a time may
  /// call.
  void run(int bands, int workers, const Job& job);

  /// Ends the threads of the crew and joins them; conversions that run meanwhile finish their bands on their own.
  static void releaseThreads();

 private:
  friend class BandCrew;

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
    bool hasRoom() const { return joined < workers && next < bands; }
  };

  /// Joins the call that is posted, if it has room, and takes and runs its bands while any are left.
  void joinCall() noexcept;
  /// Never throws: a job that did would leave the others running a job whose caller had returned.
  void runBands(uint32_t call, int worker) noexcept;
  void awaitBands(int bands);

  std::chrono::steady_clock::time_point _lastEnd;  ///< Of the last call with several bands.
  const Job* _job = nullptr;  ///< Written before a call is posted, and read only by those that took one of its bands.
  int _slot = -1;             ///< In the crew, from the first call with several bands on.
  std::atomic<bool> _stayAwake = false;  ///< Whether this call came soon after the last.

  // Each on a line of its own: the workers write the first two.
  alignas(64) std::atomic<uint64_t> _posting = 0;
  alignas(64) std::atomic<int> _ended = 0;  ///< Bands of the current call.
};

}  // namespace pixconv
