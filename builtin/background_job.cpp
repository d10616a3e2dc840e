#include "builtin/background_job.h"

#include <system_error>
#include <utility>

#include "core/arch/cpu.h"
#include "core/base/detail/job_context.h"

BackgroundJob::BackgroundJob(Job job) : _job(std::move(job)) {}

BackgroundJob::~BackgroundJob() {
  if (!_thread.joinable()) return;
  {
    const std::scoped_lock lock(_mutex);
    _stopping = true;
  }
  _changed.notify_all();
  _thread.join();
}

bool BackgroundJob::start() {
  if (!_thread.joinable() && !std::exchange(_triedThread, true)) {
    try {
      if (ov_arch_cpu_count(OV_CPU_COUNT_SYSTEM) > 1) _thread = startJobThread([this] { _run(); });
    } catch (const std::system_error&) {
      // Without a thread nothing runs in the background.
    }
  }
  if (!_thread.joinable()) return false;
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [&] { return !_running; });
  _running = _started = true;
  lock.unlock();
  _changed.notify_all();
  return true;
}

bool BackgroundJob::wait() {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [&] { return !_running; });
  return std::exchange(_started, false) && _result;
}

void BackgroundJob::_run() {
  std::unique_lock lock(_mutex);
  while (true) {
    _changed.wait(lock, [&] { return _stopping || _running; });
    // A run that was started still ends, so that the caller's data is left alone.
    if (!_running) return;
    lock.unlock();
    bool result = false;
    try {
      result = _job();
    } catch (...) {
      // No exception leaves the thread; the run has failed.
    }
    lock.lock();
    _result = result;
    _running = false;
    _changed.notify_all();
  }
}
