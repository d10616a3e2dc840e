#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/// Runs one job, given once, on a thread of its own while the caller goes on; one run at a time. The thread starts with
/// the first run. With a single processor, or when no thread can be started, `start` does nothing but fail.
///
/// One thread at a time calls it. A run whose job throws has failed.
class BackgroundJob {
 public:
  using Job = std::function<bool()>;

  explicit BackgroundJob(Job job);
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
  /// Waits for a run that has started.
  ~BackgroundJob();

  /// Begins a run after waiting for the one before. False when there is no thread.
  bool start();
  /// Returns when the run has ended, with its result; false when none was started since the last wait.
  bool wait();

 private:
  void _run();

  const Job _job;
  std::thread _thread;  // The caller alone uses these two.
  bool _triedThread = false;

  std::mutex _mutex;  // Guards all that follows.
  std::condition_variable _changed;
  bool _running = false;
  bool _started = false;  // Since the last wait.
  bool _result = false;
  bool _stopping = false;
};
