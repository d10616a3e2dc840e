#pragma once

#include <array>
#include <chrono>
#include <list>
#include <memory>

#include "pixconv/band.h"
#include "pixconv/band_workers.h"
#include "pixconv/plan.h"

namespace pixconv {

inline constexpr int kMaxWorkers = 16;

/// What is worth keeping from one conversion to the next: recent plans and the bands' memory. A call has one to itself,
/// so simultaneous calls share nothing but the threads of the band crew, and a conversion that is repeated allocates
/// nothing.
class Workspace {
 public:
  struct GiveBack {
    void operator()(Workspace* workspace) const noexcept;
  };
  using Lease = std::unique_ptr<Workspace, GiveBack>;

  /// An idle workspace or a new one. Idle ones are destroyed, and the crew's threads joined, by releaseIdle and when
  /// the library unloads.
  static Lease lease();
  static void releaseIdle();

  /// Finds or makes the plan for run(); false if the conversion is impossible. Throws std::bad_alloc.
  bool prepare(const Conversion& conversion);

  /// Converts a frame on at most `workers` threads, this one included. Throws std::bad_alloc, and then has written
  /// nothing.
  void run(const srs_image& source, const srs_image& destination, int workers);

 private:
  /// A call waits for the slowest of its threads, so on a busy processor fewer threads can end sooner. A repeated
  /// conversion now and then tries half or twice as many, and keeps the count that has lately taken the least time.
  class WorkerChoice {
   public:
    /// The count for the next call: at most `most`, which the time of the work allows.
    int next(int most);
    /// How long the call with that many threads took.
    void record(int workers, std::chrono::nanoseconds time);

   private:
    int _chosen = 0;  ///< 0 for as many as allowed.
    int _current = 0;
    int _calls = 0;
    std::array<std::chrono::nanoseconds, kMaxWorkers + 1> _times{};  ///< Lately, for each count.
  };

  struct KeptPlan : Plan {
    int workers = 0;                  ///< As asked for by the last call,
    std::chrono::nanoseconds work{};  ///< and how long all its bands took together, judged by the first.
    WorkerChoice choice;
  };

  std::list<KeptPlan> _plans;            ///< The most recently used first.
  std::array<Band, kMaxWorkers> _bands;  ///< One for each thread of a call, whichever bands it takes.
  srs_pool _pool;
  std::unique_ptr<Workspace> _nextIdle;
};

}  // namespace pixconv
