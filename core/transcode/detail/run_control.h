#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

/// The requests to pause and to stop, which any thread makes and the job's thread obeys.
class RunControl {
 public:
  void clearStop() { _stop = false; }
  /// For the job's own thread.
  void requestStop() { _stop = true; }
  /// For other threads: also ends a pause.
  void interrupt() {
    const std::scoped_lock lock(_mutex);
    requestStop();
    setPaused(false);
  }
  bool stopRequested() const { return _stop; }

  void setPaused(bool paused) {
    const std::scoped_lock lock(_mutex);
    _paused = paused;
    _changed.notify_all();
  }
  bool isPaused() const {
    const std::scoped_lock lock(_mutex);
    return _paused;
  }

  /// Sits a pause out between `announce(true)` and `announce(false)`, which may call every member.
  template <class Announce>
  void waitWhilePaused(Announce announce) {
    std::unique_lock lock(_mutex);
    const auto mayGoOn = [&] { return !_paused || _stop; };
    if (mayGoOn()) return;
    announce(true);
    _changed.wait(lock, mayGoOn);
    announce(false);
  }

 private:
  mutable std::recursive_mutex _mutex;
  std::condition_variable_any _changed;
  bool _paused = false;
  std::atomic<bool> _stop = false;
};
