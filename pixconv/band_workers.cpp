#include "pixconv/band_workers.h"

#include <chrono>
#include <exception>

namespace pixconv {
namespace {

/// The other bands mostly end this soon after the caller's own, which is sooner than it could sleep and be woken.
constexpr std::chrono::microseconds kWaitAwake{100};

}  // namespace

srs_pool::~srs_pool() {
  {
    const std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _bandsPosted.notify_all();
  for (std::thread& thread : _threads) thread.join();
}

void srs_pool::run(int bands, const Job& job) {
  startWorkers(bands - 1);
  std::unique_lock lock(_mutex);
  _job = &job;
  _bands = bands;
  _started = _ended = 0;
  // Without the lock, so that a worker does not wake only to wait for it.
  lock.unlock();
  if (size_t(bands) > _threads.size()) {
    _bandsPosted.notify_all();
  } else {
    for (int worker = 1; worker < bands; ++worker) _bandsPosted.notify_one();
  }
  lock.lock();
  runWaitingBands(lock);
  lock.unlock();
  const auto sleepTime = std::chrono::steady_clock::now() + kWaitAwake;
  while (_ended != bands && std::chrono::steady_clock::now() < sleepTime) std::this_thread::yield();
  lock.lock();
  _bandsEnded.wait(lock, [&] { return _ended == _bands; });
}

void srs_pool::startWorkers(size_t count) {
  if (_threads.size() >= count) return;
  try {
    while (_threads.size() < count) _threads.emplace_back(&srs_pool::work, this);
  } catch (const std::exception&) {
    // The threads that exist share the bands.
  }
  // A thread that is still starting would do that work during a later call.
  std::unique_lock lock(_mutex);
  _workerStarted.wait(lock, [&] { return _running == _threads.size(); });
}

void srs_pool::work() {
  std::unique_lock lock(_mutex);
  ++_running;
  _workerStarted.notify_one();
  while (!_stopping) {
    runWaitingBands(lock);
    _bandsPosted.wait(lock, [&] { return _stopping || _started < _bands; });
  }
}

void srs_pool::runWaitingBands(std::unique_lock<std::mutex>& lock) {
  while (_started < _bands) {
    const Job& job = *_job;
    const int band = _started++;
    lock.unlock();
    job(band);
    lock.lock();
    if (++_ended == _bands) _bandsEnded.notify_one();
  }
}

}  // namespace pixconv
