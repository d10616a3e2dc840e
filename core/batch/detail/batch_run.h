#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/base/detail/file_id.h"
#include "core/batch/batch_processor.h"
#include "core/codec/detail/guarded_call.h"

/// What the host's threads and the thread that runs a batch share. No lock is held during a callback.
class BatchControl {
 public:
  /// Calls a member of the host's callback, if there is one.
  template <class Event, class... Arguments>
  void notify(Event event, Arguments&&... arguments) const {
    if (OvBatchProcessCb* target = callback) guardedCall("BatchProcessor", [&] { (target->*event)(arguments...); });
  }

  void setRequests(bool pause, bool stop);
  void requestPause(bool pause);
  bool stopRequested() const { return _stop; }
  /// Sits a pause out, until it is withdrawn or the batch is to stop.
  void waitWhilePaused();
  bool isPaused() const { return _waiting; }

  int copyError(int code, const char* text);

  std::atomic<OvBatchProcessCb*> callback = nullptr;
  std::atomic<bool> smartRender = false;
  std::atomic<int> task = -1;
  std::atomic<int> segment = -1;
  std::atomic<int> errorCode = OV_OK;
  char errorText[512] = "";
  /// The outputs that the tasks of the run wrote, with the task that wrote each; only the batch's thread uses it.
  std::vector<std::pair<FileId, int>> written;

 private:
  std::mutex _mutex;  // Guards every change of the requests.
  std::condition_variable _requestsChanged;
  std::atomic<bool> _pause = false;
  std::atomic<bool> _stop = false;
  std::atomic<bool> _waiting = false;
};

/// Restores and runs the batch's current task, and tells the host. OV_OK unless it could not be restored or ended in an
/// exception, which goes no further.
int runBatchTask(const OvTaskState& state, BatchControl& batch);
