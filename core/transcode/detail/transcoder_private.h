#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/transcode/detail/run_control.h"
#include "core/transcode/detail/stall_watch.h"
#include "core/transcode/transcoder.h"

/// What OvTranscoder::setParam stores.
struct TranscodeSettings {
  bool twoPass = false;
  bool smartRender = false;
  bool closeEncoder = true;
  bool writeLogfile = false;
  Any metaName;
  AnyDict progress;
  AnyDict logTask;
  AnyDict effects;
  AnyDict audioEffects;
  AnyVector chapters;
  AnyVector connMatrix;
};

/// What a transcoder keeps from one run to the next, and what its threads share.
class OvTranscoder_p {
 public:
  using State = OvTranscoder::State;

  /// Takes the task over.
  explicit OvTranscoder_p(OvTask* ownTask);

  OvTask& task() const { return *_task; }
  /// Puts another task in place of the transcoder's own, until `endRun` or `restoreTask`.
  void swapTask(OvTask* other) { _task = other; }
  void restoreTask() { _task = _ownTask.get(); }

  State state() const { return _state; }
  bool isSynchronous() const { return _synchronous; }
  /// Derives the state from the task's links; not during a run.
  void updateState() { _state = task().nrLinks() > 0 ? State::Linked : State::Unlinked; }

  /// Makes the calling thread the run's own.
  void beginRun(bool synchronous);
  /// Hands the run over to a thread that works for the calling thread's job and calls `job`, which must not throw, and
  /// then `endRun`. False when that fails.
  bool startThread(std::function<void()> job);
  void endRun();
  /// Asks the run to stop. Called from a thread that works for a job, this one or another, that is all; from elsewhere
  /// it waits until the run and its thread have ended, for a bounded time unless `waitUntilEnded`. A run that does not
  /// end in time is marked as failed, and the result is OV_ERR_FAILED.
  int stopRun(bool waitUntilEnded = false);
  /// From the end of the run's opening to the end of the wait at the start of its job only the library's own code runs,
  /// which answers a stop after that wait; a stop does not count that time against the run.
  void markStarting();
  void markStarted();
  /// Whether a stop gave up waiting for the current run.
  bool wasAbandoned() const { return _abandoned; }
  /// For the run once its output is closed: false when a stop has given up on it, and otherwise no stop does from now
  /// on, for nothing but the host's callbacks and commands can hold the run up any more.
  bool settle();
  /// The text of a run that did not end when it was told to.
  std::string abandonedText() const;
  bool isOnRunThread() const { return _runThread == std::this_thread::get_id(); }

  // Both return the code; only the first logs it.
  int setError(int code, std::string_view text);
  int copyError(int code, std::string_view text);

  TranscodeSettings settings;
  OvDecodePipe* videoDecoder = nullptr;
  OvDecodePipe* audioDecoder = nullptr;
  RunControl control;
  StallWatch stallWatch;
  std::atomic<bool> analyzing = false;
  std::atomic<bool> filtersAreLent = false;  ///< During the callbacks that may call OvTranscoder::filter.
  int errorCode = OV_OK;
  char errorText[OvTask::ERRSIZ] = "";

 private:
  const std::unique_ptr<OvTask> _ownTask;
  std::atomic<OvTask*> _task;
  std::atomic<State> _state = State::Unlinked;
  std::atomic<bool> _synchronous = true;
  std::atomic<std::thread::id> _runThread;
  std::atomic<double> _stopWait = 0;  // Seconds.
  std::atomic<bool> _abandoned = false;
  bool _settled = false;  // Guarded by `_mutex`.

  std::mutex _mutex;  // Guards the members below, and every change of `_state` to or from Transcoding.
  std::condition_variable _changed;
  unsigned _runsEnded = 0;
  bool _starting = false;
  std::chrono::steady_clock::time_point _started;
  std::thread _thread;
};
