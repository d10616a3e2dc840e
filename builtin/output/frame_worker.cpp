/*
 * Hands frames from a caller to a consumer through a short queue of reusable buffers. The caller
 * copies into an empty buffer, and the worker consumes the oldest full one; both do the slow part
 * unlocked. One condition variable reports every change.
 */
#include "builtin/output/frame_worker.h"

#include <system_error>
#include <utility>

#include "core/arch/cpu.h"
#include "core/base/detail/job_context.h"
#include "core/codec/detail/guarded_call.h"

namespace {

constexpr int kQueuedFrames = 3;

}  // namespace

FrameWorker::FrameWorker(Consumer consume) : _consume(std::move(consume)) {
  _queue.init(kQueuedFrames);
  try {
    if (ov_arch_cpu_count(OV_CPU_COUNT_SYSTEM) > 1) _thread = startJobThread([this] { _run(); });
  } catch (const std::system_error&) {
    // `push` finds no thread and does the work itself.
  }
}

int FrameWorker::push(const OvFrame& frame) {
  std::unique_lock lock(_queue);
  _changed.wait(lock, [&] { return _result != OV_OK || _queue.nrEmpty() > 0; });
  if (_result != OV_OK) return _result;

  // The worker never touches the head of the empty list.
  OvFrame& copy = *_queue.emptyBuffer();
  // The buffer stays at the head of the empty list during the copy, so only one thread at a time
  // may push.
  lock.unlock();
  if (const int status = copy.copy(frame); status != OV_OK) return status;
  lock.lock();
  _queue.moveToFull();

  if (_thread.joinable()) {
    _changed.notify_all();
    return OV_OK;
  }
  _consumeOldest(lock);
  return _result;
}

int FrameWorker::stop(bool abort) {
  {
    const std::scoped_lock lock(_queue);
    _stopping = true;
    _aborting = abort;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
  return _result;
}

void FrameWorker::_consumeOldest(std::unique_lock<OvFrameQue>& lock) {
  OvFrame& frame = *_queue.fullBuffer();
  // The frame remains in the full list while it is consumed, so `push` cannot reuse it.
  lock.unlock();
  const int result = guardedCall("Raw video encoder", [&] { return _consume(frame); });
  lock.lock();
  _result = result;
  _queue.moveToEmpty();
}

void FrameWorker::_run() {
  std::unique_lock lock(_queue);
  while (_result == OV_OK) {
    _changed.wait(lock, [&] { return _stopping || _queue.nrFull() > 0; });
    // Without an abort, the queue is emptied before the thread ends.
    if (_aborting || _queue.nrFull() == 0) return;
    _consumeOldest(lock);
    _changed.notify_all();
  }
}
