#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pixconv {

/// Threads that run the bands of one conversion at a time and sleep between conversions.
class srs_pool {
 public:
  using Job = std::function<void(int band)>;

  ~srs_pool();

  /// Calls `job`, which must not throw, once for each band and returns when all have ended. The caller's thread takes
  /// bands like a worker, so none waits for a thread that is slow to wake or could not be started.
  void run(int bands, const Job& job);

 private:
  void startWorkers(size_t count);
  void work();
  void runWaitingBands(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> _threads;

  std::mutex _mutex;  ///< Guards all below.
  std::condition_variable _bandsPosted, _bandsEnded, _workerStarted;
  const Job* _job = nullptr;
  int _bands = 0;
  int _started = 0;
  std::atomic<int> _ended = 0;  ///< May also be read without the lock.
  size_t _running = 0;          ///< The threads that have started.
  bool _stopping = false;
};

}  // namespace pixconv
