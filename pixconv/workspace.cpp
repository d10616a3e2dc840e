#include "pixconv/workspace.h"

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

#include "core/base/detail/conversion_caches.h"

namespace pixconv {
namespace {

constexpr size_t kKeptPlans = 8;
constexpr int kRowsPerBand = 8;

/// Bands for each thread of a call, the caller's included. A thread that starts late, or is held up, leaves its later
/// bands to the others; more would cost more in the rows that each band's filters must read again.
constexpr int kBandsPerWorker = 3;
static_assert(kMaxWorkers * kBandsPerWorker <= srs_pool::kMostBands);

/// About what it costs to wake a sleeping thread and wait for it, so less work is not worth one.
constexpr std::chrono::microseconds kShortestBand{40};

/// How often a repeated conversion tries another number of bands.
constexpr int kTrialEvery = 16;

// At namespace scope, so that they outlive every static object that is made later and might still convert.
constinit std::mutex idleMutex;
constinit std::unique_ptr<Workspace> firstIdle;

/// A forked child has none of the workers, so it can neither wake nor join them: it abandons their workspaces.
void abandonIdleOnFork() {
  pthread_atfork([] { idleMutex.lock(); }, [] { idleMutex.unlock(); },
                 [] {
                   static_cast<void>(firstIdle.release());
                   idleMutex.unlock();
                 });
}

int mostBands(int rows) { return std::max(1, (rows - 1 + kRowsPerBand / 2) / kRowsPerBand); }

}  // namespace

Workspace::Lease Workspace::lease() {
  static std::once_flag forkHandlers;
  std::call_once(forkHandlers, abandonIdleOnFork);
  const std::lock_guard lock(idleMutex);
  if (!firstIdle) return Lease(new Workspace);
  Lease workspace(firstIdle.release());
  firstIdle = std::move(workspace->_nextIdle);
  return workspace;
}

void Workspace::releaseIdle() {
  std::unique_ptr<Workspace> idle;
  {
    const std::lock_guard lock(idleMutex);
    idle = std::move(firstIdle);
  }
  // Each destroys the next outside the lock, which a conversion that ends may want meanwhile.
  idle.reset();
  srs_pool::releaseThreads();
}

void Workspace::GiveBack::operator()(Workspace* workspace) const noexcept {
  const std::lock_guard lock(idleMutex);
  workspace->_nextIdle = std::move(firstIdle);
  firstIdle.reset(workspace);
}

bool Workspace::prepare(const Conversion& conversion) {
  if (const auto kept = std::ranges::find(_plans, conversion, &Plan::conversion); kept != _plans.end()) {
    _plans.splice(_plans.begin(), _plans, kept);
    return true;
  }
  std::optional<Plan> plan = srs_setup_conversion(conversion);
  if (!plan) return false;
  if (_plans.size() == kKeptPlans) _plans.pop_back();
  _plans.push_front({std::move(*plan), 0, {}, {}});
  return true;
}

void Workspace::run(const srs_image& source, const srs_image& destination, int workers) {
  KeptPlan& plan = _plans.front();
  const bool interlaced = plan.conversion.interlaced;
  const auto sources = interlaced ? srs_split_fields(source) : std::array<srs_image, 2>{source};
  const auto destinations = interlaced ? srs_split_fields(destination) : std::array<srs_image, 2>{destination};
  const int rows = destinations[0].planes[0].rows;
  const int mostWorkers = std::min({workers, kMaxWorkers, mostBands(rows)});
  for (int worker = 0; worker < mostWorkers; ++worker) {
    for (const Pipeline& pipeline : plan.pipelines) _bands[worker].reserve(pipeline);
  }
  // The bytes are the same for any number of bands, so a repeated call may go by the time of the last.
  const bool repeated = std::exchange(plan.workers, workers) == workers;
  // What was learnt of one count of workers says nothing of another; the time of the work does.
  if (!repeated) plan.choice = {};
  const int affordable =
      plan.work.count() == 0 ? mostWorkers : int(std::clamp<int64_t>(plan.work / kShortestBand, 1, mostWorkers));
  const int threads = repeated ? plan.choice.next(affordable) : affordable;
  const int bands = threads == 1 ? 1 : std::min(threads * kBandsPerWorker, mostBands(rows));
  const auto runBand = [&](int band, int worker) noexcept {
    const auto start = std::chrono::steady_clock::now();
    for (size_t field = 0; field < plan.pipelines.size(); ++field) {
      _bands[worker].run(plan.pipelines[field], sources[field], destinations[field], band, bands);
    }
    if (band == 0) plan.work = (std::chrono::steady_clock::now() - start) * bands;
  };
  const auto start = std::chrono::steady_clock::now();
  _pool.run(bands, threads, std::cref(runBand));
  if (repeated) plan.choice.record(threads, std::chrono::steady_clock::now() - start);
}

int Workspace::WorkerChoice::next(int most) {
  _current = _chosen == 0 ? most : std::min(_chosen, most);
  // Counts around a cycle of two trials, one of fewer threads and one of more, so that no count of calls overflows it.
  _calls = (_calls + 1) % (2 * kTrialEvery);
  if (_calls % kTrialEvery != 0) return _current;
  const bool fewer = _calls == kTrialEvery;
  return fewer ? std::max(_current / 2, 1) : std::min(_current * 2, most);
}

void Workspace::WorkerChoice::record(int workers, std::chrono::nanoseconds time) {
  if (workers == _current) {
    // Smoothed, since a single call may have been unlucky.
    _times[workers] = _times[workers].count() == 0 ? time : (3 * _times[workers] + time) / 4;
    return;
  }
  // A trial is judged by itself alone, since its earlier time may come from other conditions; it must do clearly
  // better.
  _times[workers] = time;
  if (10 * time < 9 * _times[_current]) _chosen = workers;
}

}  // namespace pixconv

void releaseIdleConversions() { pixconv::Workspace::releaseIdle(); }
