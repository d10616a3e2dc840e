#pragma once

#include <condition_variable>
#include <functional>
#include <thread>

#include "core/base/status.h"
#include "core/media/frame_queue.h"

/// Consumes copies of frames on a thread of its own while the caller makes the next ones. With a single processor, or
/// when no thread can be started, the caller's thread does the work.
///
/// The first result other than OV_OK ends the work, and is what `push` and `stop` return from then on.
class FrameWorker {
 public:
  /// Gets frames with default strides. An exception is logged and counts as OV_ERR_FAILED.
  using Consumer = std::function<int(OvFrame& frame)>;

  explicit FrameWorker(Consumer consume);
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;
  ~FrameWorker() { stop(true); }

  /// Waits while the queue is full.
  int push(const OvFrame& frame);
  /// Returns when the queued frames are consumed or, with `abort`, dropped.
  int stop(bool abort);

 private:
  void _consumeOldest(std::unique_lock<OvFrameQue>& lock);
  void _run();

  const Consumer _consume;
  OvFrameQue _queue;  // Its lock guards all that follows.
  std::condition_variable_any _changed;
  int _result = OV_OK;
  bool _stopping = false;
  bool _aborting = false;
  std::thread _thread;
};
