#include "core/base/parallel.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/arch/cpu.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/bands.h"
#include "core/base/status.h"

class OvParallelProcessor::ParallelImpl {
 public:
  ParallelImpl() = default;
  explicit ParallelImpl(int threads) : _nrThreads(threads) {}
  ~ParallelImpl() { cleanup(); }

  void init(int threads);
  void cleanup();
  int nrThreads() const { return _nrThreads; }
  void run(int count, Job job, const void* context);

 private:
  /// The jobs of one call. Workers take them by index, so nothing is queued or allocated.
  struct Batch {
    Job job = nullptr;
    const void* context = nullptr;
    int count = 0;
    int started = 0;
    int finished = 0;
    int errorIndex = 0;
    std::exception_ptr error = nullptr;
  };

  void _runOnWorkers(const Batch& batch);
  void _work();
  void _runNextJob(std::unique_lock<std::mutex>& lock);

  std::atomic<int> _nrThreads = ov_arch_cpu_count();

  std::recursive_mutex _apiLock;  // Held for the whole of a call; guards the next two.
  std::vector<std::thread> _workers;
  bool _initialised = false;

  std::mutex _batchLock;  // Guards the rest.
  std::condition_variable _wakeWorkers;
  std::condition_variable _batchFinished;
  Batch _batch;
  bool _stopping = false;
};

void OvParallelProcessor::ParallelImpl::init(int threads) {
  const std::scoped_lock lock(_apiLock);
  cleanup();
  if (threads < 1) threads = ov_arch_cpu_count();
  _nrThreads = threads;
  ov_dbg()->info("[parallel] Initing %d threads", threads);

  try {
    while (threads > 1 && std::ssize(_workers) < threads) _workers.emplace_back([this] { _work(); });
  } catch (const std::system_error&) {
    ov_dbg()->warning("[parallel] Only %zu of %d threads started", _workers.size(), threads);
  }
  _initialised = true;
}

void OvParallelProcessor::ParallelImpl::cleanup() {
  const std::scoped_lock lock(_apiLock);
  {
    const std::scoped_lock batchLock(_batchLock);
    _stopping = true;
  }
  _wakeWorkers.notify_all();
  for (std::thread& worker : _workers) worker.join();
  _workers.clear();
  _stopping = false;
  _initialised = false;
}

void OvParallelProcessor::ParallelImpl::run(int count, Job job, const void* context) {
  const std::scoped_lock lock(_apiLock);
  if (!_initialised) init(_nrThreads);

  if (count > 1 && !_workers.empty()) {
    _runOnWorkers({.job = job, .context = context, .count = count});
  } else {
    for (int i = 0; i < count; ++i) job(context, i);
  }
}

void OvParallelProcessor::ParallelImpl::_runOnWorkers(const Batch& batch) {
  std::unique_lock lock(_batchLock);
  _batch = batch;
  _wakeWorkers.notify_all();
  _batchFinished.wait(lock, [this] { return _batch.finished == _batch.count; });
  if (_batch.error) std::rethrow_exception(std::exchange(_batch.error, nullptr));
}

void OvParallelProcessor::ParallelImpl::_work() {
  std::unique_lock lock(_batchLock);
  while (true) {
    _wakeWorkers.wait(lock, [this] { return _stopping || _batch.started < _batch.count; });
    if (_stopping) return;
    _runNextJob(lock);
  }
}

void OvParallelProcessor::ParallelImpl::_runNextJob(std::unique_lock<std::mutex>& lock) {
  const int index = _batch.started++;
  std::exception_ptr error;
  lock.unlock();
  try {
    _batch.job(_batch.context, index);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();

  // The earliest job's exception is the one that the caller would have seen without workers.
  if (error && (!_batch.error || index < _batch.errorIndex)) {
    _batch.error = std::move(error);
    _batch.errorIndex = index;
  }
  if (++_batch.finished == _batch.count) _batchFinished.notify_one();
}

OvParallelProcessor::OvParallelProcessor() : _impl(std::make_unique<ParallelImpl>()) {}

OvParallelProcessor::~OvParallelProcessor() = default;

int OvParallelProcessor::init(int threads) {
  _impl->init(threads);
  return OV_OK;
}

void OvParallelProcessor::cleanup() { _impl->cleanup(); }

int OvParallelProcessor::nrThreads() const { return _impl->nrThreads(); }

int OvParallelProcessor::execute(const TPtrList<OvRunTask>& tasks) {
  forEachIndex(*this, tasks.size(), [&](int index) { tasks[index]->run(); });
  return OV_OK;
}

void OvParallelProcessor::_run(int count, Job job, const void* context) { _impl->run(count, job, context); }

OvParallelProcessor* ov_parallel() {
  static OvParallelProcessor pool;
  static std::once_flag forkHandler;
  // A forked child has none of the workers, and its locks may be held by threads that it lacks: it leaves the pool
  // to them and starts a new one.
  std::call_once(forkHandler, [] {
    pthread_atfork(nullptr, nullptr, [] {
      const auto* abandoned = pool._impl.release();
      pool._impl = std::make_unique<OvParallelProcessor::ParallelImpl>(abandoned->nrThreads());
    });
  });
  return &pool;
}
