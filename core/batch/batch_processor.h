#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/batch/batch_list.h"
#include "core/codec/factory.h"

// How a task or a segment of a batch has ended.
inline constexpr int OV_BATCH_FAILED = -1;
inline constexpr int OV_BATCH_DONE = 0;
inline constexpr int OV_BATCH_ABORTED = 2;

/// Lets a host follow a batch. All calls come on the thread that runs it. Results are ignored, and an exception is
/// logged and dropped.
class OV_API OvBatchProcessCb : public OvFileOpenCb {
 public:
  virtual int batchStarted();
  /// The batch no longer counts as running, so another may be started from here.
  virtual int batchFinished();
  virtual int taskStarted(int task);
  /// `status` is an OV_BATCH_ code. `info` has a "msg" when the task could not be restored, would overwrite what an
  /// earlier task of the run wrote, or ended in an exception.
  virtual int taskFinished(int task, int status, AnyDict& info);
  /// In place of all other calls for a task that is disabled.
  virtual int taskSkipped(int task);
  /// For each segment before the task runs: OV_SEGMENT_OPENED or OV_SEGMENT_DISABLED.
  virtual int segmentInitStatus(int task, int segment, int status);
  virtual int segmentStarted(int task, int segment);
  /// The last call for a task names its last opened segment, however early the task has ended.
  virtual int segmentFinished(int task, int segment, int status, AnyDict& info);
  /// The "percent" in `info` runs from 0 to 1 over the task.
  virtual int progress(int task, int segment, AnyDict& info);
  virtual int batchPaused(bool paused);
};

/// Runs the tasks of a batch list one after the other. A task that fails is reported, and the batch goes on.
///
/// While a batch runs, any thread and any callback may call `stop`, `pause`, `unpause` and the queries; `init` and
/// `start` are broken preconditions. A subclass calls `stop` in its own destructor.
class OV_API OvBatchProcessor {
 public:
  OvBatchProcessor();
  OvBatchProcessor(const OvBatchProcessor&) = delete;
  OvBatchProcessor& operator=(const OvBatchProcessor&) = delete;
  /// Stops a batch that runs on a thread of its own, and waits for its end wherever it is called. Not to be called from
  /// a callback of the batch.
  virtual ~OvBatchProcessor();

  /// Takes a copy of the tasks.
  virtual int init(const OvBatchList& list);
  /// Runs the batch on this thread when `sync`, else on a thread of its own, which needs a callback. The callback stays
  /// the caller's. The result is OV_OK however the tasks end; OV_ERR_FAILED when the thread cannot be started. While
  /// the last batch is in `batchFinished`, a call from elsewhere waits for its thread to end; one from a callback or a
  /// thread of any job or batch does not: it leaves an asynchronous batch to that thread, and runs a synchronous one.
  virtual int start(bool sync, OvBatchProcessCb* cb);
  /// Ends the current task, closing its output as it stands, and starts no other. Called from a callback or a thread of
  /// any job or batch, this one or another, and for a synchronous batch, it only asks for the end; from elsewhere it
  /// waits until the batch's own thread has ended.
  virtual int stop();
  // Both are broken preconditions when the last batch was synchronous.
  virtual int pause();
  virtual int unpause();

  /// Whether `init` has been called.
  bool isInitialized() const;
  bool isRunning() const;
  /// True once the batch really waits.
  bool isPaused() const;
  // -1 while no batch runs.
  int currentTask() const;
  int currentSegment() const;

  /// For the encoders that can; it has no effect on a task with two passes.
  bool smartRender() const;
  void setSmartRender(bool smartRender);

  // The last error, to be read in a callback or while no batch runs.
  int errorCode() const;
  int getErrorCode() const { return errorCode(); }
  const char* errorDesc() const;
  const char* getErrorDesc() const { return errorDesc(); }

 protected:
  /// The batch, from `batchStarted` to `batchFinished`.
  virtual int run();

  // Both cut the text at 511 characters and return the code; only the first logs it.
  int setError(int code, const char* format, ...) OV_PRINTF(3, 4);
  int copyError(int code, const char* text);

 private:
  struct Private;

  void _threadMain();

  const std::unique_ptr<Private> _p;
};
