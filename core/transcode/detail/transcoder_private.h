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

#include "core/codec/detail/kept_codecs.h"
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
  /// answer in time is given up on: it is failed, calls the host no more, and keeps the host's codecs that it uses
  /// until the transcoder is destroyed. The result is then OV_ERR_FAILED.
  int stopRun(bool waitUntilEnded = false);

  // Where the run is, told by the run.

  /// Opened: the wait at the start of the job follows, the library's own code, which answers a stop after it.
  void markStarting();
  /// The job's codecs are at work.
  void markStarted();
  /// The job has ended its work, and closes its outputs; from now on a stop waits for its end. False when a stop has
  /// given up on it.
  bool markClosing();
  /// Around each callback of the host's: false when a stop has given up on the run, which then calls none.
  bool enterHost();
  void leaveHost();
  /// Whether a stop has given up on the run. The stop's error is then the run's, and stays as it is.
  bool wasGivenUp() const;
  /// The text of a run that did not end when it was told to.
  std::string givenUpText() const;
  bool isOnRunThread() const { return _runThread == std::this_thread::get_id(); }

  // Both return the code; only the first logs it. Once a stop has given up on the run, the error stays the stop's.
  int setError(int code, std::string_view text);
  int copyError(int code, std::string_view text);
  /// The failure of a run that a stop has not given up on.
  void publishFailure(int code, std::string_view text);
  /// Sets the code alone, unless a stop has given up on the run.
  void setErrorCode(int code);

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
  // Where a run is, which tells a stop how long to wait for it.
  enum class Phase {
    Idle,      // No run is going.
    Working,   // Codecs are at work: a stop waits for an answer as long as its bound.
    Starting,  // Between the opening and the end of the wait at the start of the job, which the bound does not count.
    Closing,   // The work is over, and the outputs are closed and synced: a stop waits for the end.
    GivenUp,   // A stop gave up on the run, which goes on to its end without calling the host.
  };

  // The codecs of the host's that a run which a stop gave up on uses; let go of last.
  KeptCodecs _kept;
  const std::unique_ptr<OvTask> _ownTask;
  std::atomic<OvTask*> _task;
  std::atomic<State> _state = State::Unlinked;
  std::atomic<bool> _synchronous = true;
  std::atomic<std::thread::id> _runThread;
  std::atomic<double> _stopWait = 0;  // Seconds.

  mutable std::mutex _mutex;  // Guards the members below, and every change of `_state` to or from Transcoding.
  std::condition_variable _changed;
  unsigned _runsEnded = 0;
  Phase _phase = Phase::Idle;
  int _hostCalls = 0;
  // When the run last showed that it answers: its codecs began their work, or a callback of the host's returned.
  std::chrono::steady_clock::time_point _answered;
  std::thread _thread;

  // Waits until the run has ended or closes its outputs, true, or has spent the bound in codecs, false.
  bool _answers(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ended);
  int _giveUp(std::unique_lock<std::mutex>& lock);
  // Sets the error unless a stop has given up on the run; gives the text that the error then has, or the one given.
  std::string _writeError(int code, std::string_view text);
};
