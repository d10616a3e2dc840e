/*
 * Runs one task of a batch and tells the host about each step through BatchControl. A state that
 * is enabled goes to a TaskRun, which restores it, refuses outputs that an earlier task wrote, and
 * then drives a BatchTranscoder. While that works, its process callback is where pauses, stop
 * requests, lost input and a change of segment are noticed. BatchControl holds what the host's
 * threads and the batch's thread share: requests go in, events and the last error come out. A
 * failed restore, a refused output, an exception and a normal end all report taskFinished.
 */
#include "core/batch/detail/batch_run.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/batch/batch_task.h"
#include "core/batch/detail/restoring.h"
#include "core/transcode/detail/job_files.h"
#include "core/transcode/transcoder.h"

namespace {

using Cb = OvBatchProcessCb;

// A longer input reports its progress every so many frames.
constexpr int kLongInputFrames = 1000;
constexpr int kProgressFrames = 100;

class BatchTranscoder final : public OvTranscoder {
 public:
  /// Takes the task over.
  BatchTranscoder(OvBatchTask* task, BatchControl& batch) : OvTranscoder(task), _task(*task), _batch(batch) {}

  /// A link takes a failure to read audio, or the last frame, for the end of its input, which here would silence all
  /// later segments, or let a segment's filter that broke its word pass, unnoticed.
  bool hasLostInput() const { return _task.usesBatchDecoder() && _batchDecoder().errorCode() != OV_OK; }

  int cbDone(int) override { return OV_OK; }
  int cbPaused(bool) override { return OV_OK; }

  int cbProgress(double progress) override {
    AnyDict info("percent", progress);
    _batch.notify(&Cb::progress, _batch.task.load(), _batch.segment.load(), info);
    return OV_OK;
  }

  int cbProcess() override {
    // The pause comes first, so that a stop requested during it is seen by the very next check.
    _batch.waitWhilePaused();
    if (_batch.stopRequested() || hasLostInput()) return OV_ERR_FAILED;
    if (_task.usesBatchDecoder()) _followSegment();
    return OV_OK;
  }

 private:
  const OvDecodePipe& _batchDecoder() const { return *decoders().front(); }

  // The decoder's number is translated to the task's own index, which is what the host is told.
  // One call covers the whole change: if the decoder is seen in segment 0 and next in segment 2,
  // the host hears that 0 finished and 2 started, and nothing of 1.
  void _followSegment() {
    const int playing = _batchDecoder().getParam("currentSegment").asInt32(0);
    const int segment = _task.indexOfActualSegment(playing);
    if (segment == _batch.segment) return;
    ov_dbg()->debug("[BatchTranscoder] cs=%d, csact=%d", playing, segment);
    OV_ASSERT(segment >= 0);
    AnyDict info;
    // Must come before the new index is stored, because it names the segment that is being left.
    _batch.notify(&Cb::segmentFinished, _batch.task.load(), _batch.segment.load(), OV_BATCH_DONE, info);
    _batch.segment = segment;
    _batch.notify(&Cb::segmentStarted, _batch.task.load(), segment);
  }

  const OvBatchTask& _task;
  BatchControl& _batch;
};

Any progressRequest(const TransLink* video) {
  if (!video) return {};
  OvIStream input(video->decoder(), OV_STREAM_VIDEO, video->decStreamNr());
  input.params = video->processParams();
  // At 25 frames per second the limit lies at 40 seconds; an input of exactly 1000 frames is not
  // long yet.
  const bool isLong = input.effectiveDuration().position(input.framerate()) > kLongInputFrames;
  return isLong ? AnyDict("frames", kProgressFrames) : Any();
}

// One task. Its members are destroyed from the last to the first: the task, then the pipe, then the decoders.
class TaskRun {
 public:
  // The index is copied once, so that all messages of this run name the same task.
  explicit TaskRun(BatchControl& batch) : _batch(batch), _index(batch.task) {}

  // A transcoding that fails or is aborted still returns OV_OK here; its outcome reaches the host
  // through the callbacks alone. Other results come from a failed restore or a refused output,
  // both before the transcoder exists.
  int execute(const OvTaskState& state) {
    if (const int status = _restore(state)) return status;
    if (const int status = _refuseOutputsOfEarlierTasks()) return status;

    const int first = _task->indexOfActualSegment(0);
    int last = first;
    for (int i = 0; i < _task->nrSegments(); ++i) {
      const int status = _task->segment(i)->status;
      _batch.notify(&Cb::segmentInitStatus, _index, i, status);
      // Ends as the highest index that opened: with opened, failed, opened it is 2. If none
      // opened, it stays at the first.
      if (status == OV_SEGMENT_OPENED) last = i;
    }
    // This gives the task away and leaves `_task` null, so everything that is read from the
    // segments has to be read above.
    _createTranscoder();

    ov_dbg()->debug("[BatchProcessor] Task #%d: transcoding started...", _index);
    // Set before transcoding, since _followSegment compares with it and would otherwise report a
    // change from a stale index.
    _batch.segment = first;
    _batch.notify(&Cb::segmentStarted, _index, first);
    const int outcome = _transcode();
    // What a failed task left is no one's to keep.
    for (const Any& file : outcome == OV_BATCH_DONE ? _outputs : AnyVector()) {
      // A file without an identity cannot be compared, so it is not remembered.
      if (const std::optional<FileId> id = fileId(file)) _batch.written.emplace_back(*id, _index);
    }
    AnyDict info;
    _batch.notify(&Cb::segmentFinished, _index, last, outcome, info);
    _batch.notify(&Cb::taskFinished, _index, outcome, info);
    return OV_OK;
  }

 private:
  int _restore(const OvTaskState& state) {
    ov_dbg()->debug("BatchProcessor: Restoring task #%d from state...", _index);
    OvEncodePipe* pipe = nullptr;
    const int status = _task->restore(state, &_decoders, &pipe, OV_RESTORE_SKIP_DISABLED | OV_RESTORE_ALL_OR_NONE);
    // Owned before the status is looked at, so that a pipe handed out by a failed restore is freed
    // too.
    _pipe.reset(pipe);
    if (status == OV_OK) return OV_OK;

    ov_dbg()->error("BatchProcessor: Failed to restore task #%d from state.", _index);
    _batch.copyError(status, _task->errorDesc());
    AnyDict info("msg", _task->errorDesc());
    _batch.notify(&Cb::taskFinished, _index, OV_BATCH_FAILED, info);
    return status;
  }

  // A task of the batch would otherwise replace what an earlier one wrote, and both would pass for done.
  int _refuseOutputsOfEarlierTasks() {
    // Kept in a member, because the same list is recorded once the task is done. If tasks 0 and 2
    // both name one existing file, task 2 stops here with a message that names task 0.
    _outputs = writtenFilesOf(*_pipe);
    for (const Any& file : _outputs) {
      const std::optional<FileId> id = fileId(file);
      const auto earlier = std::ranges::find(_batch.written, id, [](const auto& entry) { return entry.first; });
      if (!id || earlier == _batch.written.end()) continue;
      const std::string text = ovFormat("Task #%d would overwrite %s, which task #%d of this batch wrote", _index,
                                        file.utf8().c_str(), earlier->second);
      ov_log()->error("%s", text.c_str());
      _batch.copyError(OV_ERR_FILE_WRITE, text.c_str());
      AnyDict info("msg", text);
      _batch.notify(&Cb::taskFinished, _index, OV_BATCH_FAILED, info);
      return OV_ERR_FILE_WRITE;
    }
    return OV_OK;
  }

  void _createTranscoder() {
    const TransLink* video = _task->getLink(OV_STREAM_VIDEO, 0);
    const bool twoPass = video && _pipe->videoEncoder(0)->getParam("twoPass");
    // Read while the task is still held here, as the link belongs to it.
    const Any progress = progressRequest(video);
    _transcoder = std::make_unique<BatchTranscoder>(_task.release(), _batch);
    // Two passes take precedence: the host's wish for smart rendering is then not passed on.
    twoPass ? _transcoder->setParam("twoPass", 1) : _transcoder->setParam("smartRender", _batch.smartRender.load());
    _transcoder->setParam("progress", progress);
  }

  int _transcode() {
    // The input is checked once more, because a decoder that fails after the last process callback
    // looks like a normal end to the transcoder. A failure outranks a stop request.
    if (_transcoder->transcode(true) != OV_OK || _transcoder->hasLostInput()) {
      ov_dbg()->error("[BatchProcessor] Task #%d: transcoding failed.", _index);
      return OV_BATCH_FAILED;
    }
    const bool aborted = _batch.stopRequested();
    ov_dbg()->info("[BatchProcessor] Task #%d: transcoding %s.", _index, aborted ? "aborted" : "done");
    return aborted ? OV_BATCH_ABORTED : OV_BATCH_DONE;
  }

  BatchControl& _batch;
  const int _index;
  OwnedDecoders _decoders;
  CodecPtr<OvEncodePipe> _pipe;
  AnyVector _outputs;                                                    // The files that the task writes.
  std::unique_ptr<OvBatchTask> _task = std::make_unique<OvBatchTask>();  // Until the transcoder takes it.
  std::unique_ptr<BatchTranscoder> _transcoder;
};

}  // namespace

void BatchControl::setRequests(bool pause, bool stop) {
  // The flags are atomic, yet they change under the lock: otherwise a change could fall between a
  // waiter's check and its sleep, and the wake-up would be lost.
  const std::scoped_lock lock(_mutex);
  _pause = pause;
  _stop = stop;
  _requestsChanged.notify_all();
}

void BatchControl::requestPause(bool pause) {
  const std::scoped_lock lock(_mutex);
  _pause = pause;
  _requestsChanged.notify_all();
}

void BatchControl::waitWhilePaused() {
  const auto mayGoOn = [&] { return !_pause || _stop; };
  // Checked without the lock, so that a call with no pause pending costs little and reports
  // nothing.
  if (mayGoOn()) return;
  _waiting = true;
  // The lock is not held yet, so the host may withdraw the pause from inside this callback. The
  // wait below then finds its condition met and returns at once.
  notify(&Cb::batchPaused, true);
  {
    std::unique_lock lock(_mutex);
    _requestsChanged.wait(lock, mayGoOn);
  }
  _waiting = false;
  notify(&Cb::batchPaused, false);
}

// Returns the code, so that a caller can record and return an error in one step. A null text is
// stored as an empty one.
int BatchControl::copyError(int code, const char* text) {
  // The text may be the one that it replaces.
  ovFormatInto(errorText, "%s", std::string(text ? text : "").c_str());
  return errorCode = code;
}

int runBatchTask(const OvTaskState& state, BatchControl& batch) {
  const int index = batch.task;
  if (!state.isEnabled()) {
    ov_dbg()->debug("BatchProcessor: Task #%d disabled, skipping.", index);
    batch.notify(&Cb::taskSkipped, index);
    return OV_OK;
  }
  batch.notify(&Cb::taskStarted, index);
  try {
    // The run is a temporary, so when an exception arrives below, its decoders, pipe and
    // transcoder are already gone before the host is told.
    return TaskRun(batch).execute(state);
  } catch (...) {
    const std::string text = currentExceptionText();
    logException("BatchProcessor", text);
    batch.copyError(OV_ERR_FAILED, text.c_str());
    AnyDict info("msg", text);
    batch.notify(&Cb::taskFinished, index, OV_BATCH_FAILED, info);
    return OV_ERR_FAILED;
  }
}
