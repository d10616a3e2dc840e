#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/arch/detail/file_claim.h"
#include "core/base/detail/job_context.h"
#include "core/base/detail/scope_exit.h"
#include "core/transcode/detail/first_pass.h"
#include "core/transcode/detail/progress_schedule.h"
#include "core/transcode/detail/transcoder_private.h"
#include "core/transcode/encode_pipe.h"

/// One run of a transcoder: `open` on the caller's thread, then `execute` on the job's. A run that is destroyed without
/// having been executed undoes what `open` did.
class TranscodeRun {
 public:
  TranscodeRun(OvTranscoder& host, OvTranscoder_p& shared);
  TranscodeRun(const TranscodeRun&) = delete;
  TranscodeRun& operator=(const TranscodeRun&) = delete;
  ~TranscodeRun();

  /// Checks the task, opens the links, seeks the inputs and, unless there are two passes, opens the encode pipe.
  /// A failure is the transcoder's error too. May throw.
  int open();
  /// The job, up to cbDone. Never throws.
  int execute();
  /// Throws the first exception that a callback of the host's other than cbDone threw, if one did. What a codec throws
  /// is the job's failure and stays there.
  void rethrow() const;
  /// For the threads that work for the job.
  const std::shared_ptr<JobContext>& job() const { return _job; }

 private:
  struct Lane;

  // transcode_run_open.cpp
  int _open();
  void _undoOpen(NewOutputs& created);
  void _lendSettingsToTask();
  int _claimOutputs(ClaimsAhead& ahead);
  int _refuseStatisticsOfBefore();
  int _startLogFile();
  // The job's own log, next to its output; invalid when it writes none.
  Any _logFileName() const;
  int _checkTask();
  int _refuseOverwriting(const AnyVector& outputs);
  int _refuseSideFilesOverOutputs();
  int _openLinks();
  void _cutWithItsVideo(const TransLink& audio, AnyDict& params, const AnyVector& allParams);
  int _seekInputs();
  void _describeInputToMuxer();
  void _copyMetadata();
  int _openPipe();

  // settings_report.cpp
  void _logTranscoderSettings() const;

  // core/batch/transcode_log.cpp
  void _transcodeLog() const;

  // transcode_run.cpp
  /// Undoes what `open` did, once.
  void _undo();
  void _encode();
  void _closePipe();
  void _release();
  int _postprocess();
  void _fail(int status, std::string message = {});
  void _guarded(const std::function<void()>& stage);
  /// Runs a callback of the host's, noting what it throws before passing it on. A run that a stop gave up on calls
  /// none, and takes 0 for its result.
  template <class Callback>
  auto _hosted(Callback callback) -> decltype(callback()) {
    if (!_shared.enterHost()) return {};
    const ScopeExit left([&] { _shared.leaveHost(); });
    try {
      return callback();
    } catch (...) {
      if (!_hostException) _hostException = std::current_exception();
      throw;
    }
  }
  void _callDone(int code);
  void _logReadErrors();

  // transcode_run_passes.cpp
  void _analyze();
  int _runFirstPass();
  void _runMainPass();
  int _stepVideo(std::vector<Lane>& lanes);
  void _stepAudio(std::vector<Lane>& lanes, int frames, const OvFramerate& rate, bool followsVideo);
  void _step(Lane& lane, int count);
  void _endRound(ProgressSchedule& schedule);
  void _waitWhilePaused();
  int _checkDisk() const;
  bool _stopping() const { return _shared.control.stopRequested(); }

  OvTranscoder& _host;
  OvTranscoder_p& _shared;
  const TranscodeSettings& _settings;
  OvTask& _task;
  OvEncodePipe* const _pipe;
  const ProcessParams _videoDefaults;  // The task's own, which the settings overlay during the run.
  const ProcessParams _audioDefaults;
  FirstPass _firstPass;
  bool _openedPipe = false;
  NewOutputs _begun{NewOutputs::Noting::Off};  // The files that the job has begun, until its encode pipe is open.
  bool _pipeFailedToOpen = false;
  bool _executed = false;
  bool _undone = false;
  bool _watchesDisk = false;

  // The first failure of the job.
  int _status = OV_OK;
  std::string _message;
  std::exception_ptr _hostException;
  const std::shared_ptr<JobContext> _job = std::make_shared<JobContext>();
};
