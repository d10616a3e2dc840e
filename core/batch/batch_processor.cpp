#include "core/batch/batch_processor.h"

#include <system_error>
#include <thread>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/detail/job_context.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/detail/varargs.h"
#include "core/base/exception.h"
#include "core/batch/detail/batch_run.h"
#include "core/codec/detail/message_text.h"

namespace {

constexpr char kNoPauseWhenSynchronous[] = "Must not pause/resume in synchronous mode";

/// Makes the calling thread work for a job of the batch's own while it lives, so that a stop from the batch's callbacks
/// or from the threads that they start only asks. A synchronous batch that a job runs, from a callback, is part of it.
class BatchJob {
 public:
  BatchJob() = default;
  BatchJob(const BatchJob&) = delete;
  BatchJob& operator=(const BatchJob&) = delete;
  ~BatchJob() {
    if (_own) _own->end();
  }

 private:
  const std::shared_ptr<JobContext> _own = JobContext::current() ? nullptr : std::make_shared<JobContext>();
  const JobScope _scope{_own ? _own : JobContext::shared()};
};

}  // namespace

int OvBatchProcessCb::batchStarted() { return OV_OK; }
int OvBatchProcessCb::batchFinished() { return OV_OK; }
int OvBatchProcessCb::taskStarted(int) { return OV_OK; }
int OvBatchProcessCb::taskFinished(int, int, AnyDict&) { return OV_OK; }
int OvBatchProcessCb::taskSkipped(int) { return OV_OK; }
int OvBatchProcessCb::segmentInitStatus(int, int, int) { return OV_OK; }
int OvBatchProcessCb::segmentStarted(int, int) { return OV_OK; }
int OvBatchProcessCb::segmentFinished(int, int, int, AnyDict&) { return OV_OK; }
int OvBatchProcessCb::progress(int, int, AnyDict&) { return OV_OK; }
int OvBatchProcessCb::batchPaused(bool) { return OV_OK; }

struct OvBatchProcessor::Private {
  bool isOnBatchThread() const { return thread.get_id() == std::this_thread::get_id(); }

  /// Asks the batch to stop. From the batch's own thread, and unless `waitUntilEnded` from any thread that works for a
  /// job, that is all; from elsewhere it waits until the batch's own thread has ended.
  void stop(bool waitUntilEnded);

  /// Once `threadIsBusy` is clear, the thread needs the lock no more.
  void joinIdleThread() {
    if (!threadIsBusy && thread.joinable()) thread.join();
  }

  OvBatchList tasks;
  BatchControl control;
  std::atomic<bool> initialized = false;
  std::atomic<bool> running = false;
  std::atomic<bool> synchronous = false;

  std::mutex mutex;  // Guards the members below, and the start of a batch.
  std::condition_variable changed;
  std::thread thread;
  bool threadIsBusy = false;
  bool runsAgain = false;  // The next batch was started during `batchFinished`; the same thread will run it.
  int waitingStops = 0;
  unsigned batchesStarted = 0;
};

OvBatchProcessor::OvBatchProcessor() : _p(std::make_unique<Private>()) {}

OvBatchProcessor::~OvBatchProcessor() { _p->stop(true); }

int OvBatchProcessor::init(const OvBatchList& list) {
  OV_ASSERT(!isRunning(), "BatchProcessor: must not call init() while running");
  _p->tasks = list;
  _p->initialized = true;
  return OV_OK;
}

int OvBatchProcessor::start(bool sync, OvBatchProcessCb* cb) {
  if (!sync && !cb) {
    ov_dbg()->error("BatchProcessor: Must specify callback interface in asynchronous mode.");
    OV_FAIL();
  }

  std::unique_lock lock(_p->mutex);
  const bool fromCallback = _p->isOnBatchThread();
  // The last batch may still be in `batchFinished`, and may start another there. A job does not wait for its thread,
  // which may be waiting for the job: that thread runs a new asynchronous batch once its own has ended, and a
  // synchronous one runs here meanwhile.
  const bool fromJob = _p->threadIsBusy && JobContext::current();
  const bool handedOver = fromCallback || (!sync && fromJob);
  _p->changed.wait(lock, [&] { return fromCallback || fromJob || !_p->threadIsBusy || isRunning(); });
  OV_ASSERT(!isRunning(), "BatchProcessor: must not call start() while running()");
  _p->joinIdleThread();
  _p->control.callback = cb;
  _p->control.task = _p->control.segment = -1;
  _p->control.setRequests(false, _p->waitingStops > 0);
  _p->synchronous = sync;
  _p->running = true;
  const unsigned number = ++_p->batchesStarted;
  _p->changed.notify_all();

  if (sync) {
    lock.unlock();
    const ScopeExit end([&] {
      const std::scoped_lock relock(_p->mutex);
      // Another batch may have been started during `batchFinished`.
      if (_p->batchesStarted != number) return;
      _p->running = false;
      _p->control.setRequests(false, false);
    });
    const BatchJob job;
    return run();
  }
  _p->runsAgain = handedOver;
  if (handedOver) return OV_OK;
  try {
    _p->thread = std::thread([this] { _threadMain(); });
  } catch (const std::system_error&) {
    _p->running = false;
    ov_dbg()->error("[BatchProcessor] *** Failed to spawn processing thread");
    return OV_ERR_FAILED;
  }
  _p->threadIsBusy = true;
  return OV_OK;
}

void OvBatchProcessor::_threadMain() {
  ov_dbg()->debug("Batch Transcoder thread started");
  std::unique_lock lock(_p->mutex);
  unsigned last = 0;
  do {
    last = _p->batchesStarted;
    lock.unlock();
    const BatchJob job;
    guardedCall("BatchProcessor", [&] { return run(); });
    lock.lock();
  } while (std::exchange(_p->runsAgain, false));
  // A synchronous batch may have been started meanwhile, and be running still.
  if (_p->batchesStarted == last) _p->running = false;
  // Together with the last look at `runsAgain`, so that no batch can be handed to the thread from here on.
  _p->threadIsBusy = false;
  _p->changed.notify_all();
  lock.unlock();
  ov_dbg()->debug("Batch Transcoder thread exited");
}

int OvBatchProcessor::stop() {
  _p->stop(false);
  return OV_OK;
}

void OvBatchProcessor::Private::stop(bool waitUntilEnded) {
  std::unique_lock lock(mutex);
  control.setRequests(false, true);
  // A job that waited for another could wait for ever: the other may be waiting for it.
  if (isOnBatchThread() || (JobContext::current() && !waitUntilEnded)) return;

  ++waitingStops;
  changed.wait(lock, [&] { return !threadIsBusy; });
  --waitingStops;
  joinIdleThread();
  if (!running) control.setRequests(false, false);
}

int OvBatchProcessor::pause() {
  OV_ASSERT(!_p->synchronous, kNoPauseWhenSynchronous);
  _p->control.requestPause(true);
  return OV_OK;
}

int OvBatchProcessor::unpause() {
  OV_ASSERT(!_p->synchronous, kNoPauseWhenSynchronous);
  _p->control.requestPause(false);
  return OV_OK;
}

int OvBatchProcessor::run() {
  BatchControl& control = _p->control;
  _p->running = true;
  control.written.clear();
  control.notify(&OvBatchProcessCb::batchStarted);
  for (int i = 0; i < _p->tasks.size(); ++i) {
    control.waitWhilePaused();
    if (control.stopRequested()) break;
    ov_dbg()->info("[BatchProcessor] Processing task #%d...", i);
    control.task = i;
    control.segment = -1;
    if (runBatchTask(_p->tasks[i], control) == OV_OK) {
      ov_dbg()->info("[BatchProcessor] Task #%d done.", i);
    } else {
      ov_dbg()->error("[BatchProcessor] Task #%d failed.", i);
    }
  }
  _p->running = false;
  control.notify(&OvBatchProcessCb::batchFinished);
  return OV_OK;
}

bool OvBatchProcessor::isInitialized() const { return _p->initialized; }
bool OvBatchProcessor::isRunning() const { return _p->running; }
bool OvBatchProcessor::isPaused() const { return _p->control.isPaused(); }
int OvBatchProcessor::currentTask() const { return isRunning() ? _p->control.task.load() : -1; }
int OvBatchProcessor::currentSegment() const { return isRunning() ? _p->control.segment.load() : -1; }
bool OvBatchProcessor::smartRender() const { return _p->control.smartRender; }
void OvBatchProcessor::setSmartRender(bool smartRender) { _p->control.smartRender = smartRender; }
int OvBatchProcessor::errorCode() const { return _p->control.errorCode; }
const char* OvBatchProcessor::errorDesc() const { return _p->control.errorText; }

int OvBatchProcessor::setError(int code, const char* format, ...) {
  OV_WITH_VARARGS(format, copyError(code, messageText(format, args).c_str()));
  ov_dbg()->error("BatchProcessor: %s (%d)", errorDesc(), code);
  return code;
}

int OvBatchProcessor::copyError(int code, const char* text) { return _p->control.copyError(code, text); }
