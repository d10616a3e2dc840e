#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

/// The requests to pause and to stop, which any thread makes and the job's thread obeys.
///
/// The pause lock, which the announcements of a pause hold, keeps pausing and unpausing in step with them; a stop does
/// without it, for an announcement is the host's and may take any time.
class RunControl {
 public:
  void clearStop() { _stop = false; }
  /// For the job's own thread.
  void requestStop() { _stop = true; }
  /// For other threads: also ends a pause.
  void interrupt() {
    const std::scoped_lock lock(_mutex);
    _stop = true;
    _paused = false;
    _changed.notify_all();
  }
  bool stopRequested() const { return _stop; }

  void setPaused(bool paused) {
    const std::scoped_lock lock(_pauseLock, _mutex);
    _paused = paused;
    _changed.notify_all();
  }
  bool isPaused() const {
    const std::scoped_lock lock(_pauseLock, _mutex);
    return _paused;
  }

  /// Sits a pause out between `announce(true)` and `announce(false)`, which may call every member.
  template <class Announce>
  void waitWhilePaused(Announce announce) {
    const auto mayGoOn = [&] { return !_paused || _stop; };
    {
      // Most rounds have nothing to sit out, and need no pause lock to know it.
      const std::scoped_lock lock(_mutex);
      if (mayGoOn()) return;
    }
    std::unique_lock pauseLock(_pauseLock);
    std::unique_lock lock(_mutex);
    if (mayGoOn()) return;
    lock.unlock();
    announce(true);
    lock.lock();
    // A pause that comes again while the pause lock is taken back is still this one.
    while (!mayGoOn()) {
      pauseLock.unlock();
      _changed.wait(lock, mayGoOn);
      lock.unlock();
      pauseLock.lock();
      lock.lock();
    }
    lock.unlock();
    announce(false);
  }

 private:
  mutable std::recursive_mutex _pauseLock;
  mutable std::mutex _mutex;  // Guards `_paused`, and is never held while the host is called.
  std::condition_variable _changed;
  bool _paused = false;
  std::atomic<bool> _stop = false;
};
