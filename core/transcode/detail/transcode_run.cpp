// The course of a job, and its end.

#include "core/transcode/detail/transcode_run.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arch/platform.h"
#include "core/arch/thread.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/ascii.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/plugin_names.h"
#include "core/codec/registry.h"

namespace {

constexpr double kDefaultStallPeriod = 300.0;
constexpr double kDefaultStallFactor = 20.0;
constexpr int kStartDelayMs = 250;

// Lowers the priority of the calling thread by one step while it lives.
class LoweredPriority {
 public:
  LoweredPriority() {
    ov_arch_thread_self(&_thread);
    ov_arch_thread_get_priority(&_thread, &_priority);
    ov_arch_thread_set_priority(&_thread, _priority - 1);
  }
  LoweredPriority(const LoweredPriority&) = delete;
  LoweredPriority& operator=(const LoweredPriority&) = delete;
  ~LoweredPriority() { ov_arch_thread_set_priority(&_thread, _priority); }

 private:
  OvThreadHandle _thread = nullptr;
  int _priority = 0;
};

bool isOpen(const OvEncodePipe& pipe) { return pipe.getState() == OvCodec::State::Open; }

}  // namespace

TranscodeRun::TranscodeRun(OvTranscoder& host, OvTranscoder_p& shared)
    : _host(host),
      _shared(shared),
      _settings(shared.settings),
      _task(shared.task()),
      _pipe(_task.encoder()),
      _videoDefaults(_task.processParams(OV_STREAM_VIDEO)),
      _audioDefaults(_task.processParams(OV_STREAM_AUDIO)) {}

TranscodeRun::~TranscodeRun() {
  // A thread that a codec started for the job and keeps, such as one of a pool, works for none afterwards.
  const ScopeExit ended([&] { _job->end(); });
  if (_executed) return;
  _undo();
  // A job that never started, such as one without a thread, failed to open.
  _guarded([&] { _begun.discard(); });
}

void TranscodeRun::_undo() {
  if (std::exchange(_undone, true)) return;
  if (_openedPipe && isOpen(*_pipe)) _guarded([&] { _pipe->abort(); });
  _release();
}

int TranscodeRun::execute() {
  _executed = true;
  // A stop that gave up while the job opened has set the job's error.
  _shared.setErrorCode(OV_OK);
  _guarded([&] { _encode(); });
  // Closing and syncing the outputs is progress, however long it takes, and so are the host's callbacks that follow.
  if (!_shared.markClosing()) _fail(OV_ERR_FAILED, _shared.givenUpText());
  _guarded([&] { _logReadErrors(); });
  _guarded([&] { _firstPass.withdrawStatistics(); });
  if (_settings.closeEncoder && isOpen(*_pipe)) _closePipe();
  _release();
  if (_pipeFailedToOpen) _guarded([&] { _begun.discard(); });

  int code = _status == OV_OK && _stopping() ? OV_TRANSCODE_STOPPED : OV_OK;
  if (_status == OV_OK && code == OV_OK) _guarded([&] { _fail(_postprocess(), "Error in post-processing"); });
  if (_status != OV_OK) {
    code = _status < 0 ? _status : OV_ERR_FAILED;
    _shared.publishFailure(code, _message.empty() ? "Error in processing" : _message);
  }
  _callDone(code);
  return _status;
}

void TranscodeRun::rethrow() const {
  if (_hostException) std::rethrow_exception(_hostException);
}

// The job has ended by now, and its result stands, whatever the host's callback does.
void TranscodeRun::_callDone(int code) {
  // What it throws is not the host's to see again, unlike what the other callbacks throw.
  if (!_shared.enterHost()) return;
  const ScopeExit left([&] { _shared.leaveHost(); });
  std::string text;
  const auto done = [&] { _host.cbDone(code); };
  if (guardedCall("Transcoder", done, &text) != OV_OK) {
    ov_log()->warning("Transcoder: cbDone(%d) failed: %s", code, text.c_str());
  }
}

void TranscodeRun::_encode() {
  const double period = ov_registry()->getDbgOption("deadlockPeriod").asDouble(kDefaultStallPeriod);
  const double factor = ov_registry()->getDbgOption("deadlockFactor").asDouble(kDefaultStallFactor);
  _shared.stallWatch.setLimits(period, factor);
  const LoweredPriority priority;
  ov_arch_sleep(kStartDelayMs);
  _shared.markStarted();
  _watchesDisk = _pipe->muxer() && _pipe->muxer()->name() == std::string_view(OV_PLUGIN_ASF_MUXER);
  ov_dbg()->info("Transcoder: deadlock timeout set to %f, factor is %f", period, factor);

  if (_settings.twoPass) _analyze();
  if (_stopping()) return;
  if (const int status = _openPipe()) {
    _pipeFailedToOpen = true;
    return _fail(status, _pipe->errorDesc());
  }
  _runMainPass();
}

// A decoder tells what it finds wrong with its file, such as that it ends early, when the host opens it, before there
// is a job. The job that then meets that error has it in its own log, as it has every read error of its inputs; the
// message buffer, and so the host, has been told already.
void TranscodeRun::_logReadErrors() {
  std::vector<const OvDecodePipe*> inputs;
  for (const TransLink* link : _task.links()) {
    const OvDecodePipe* input = link->decoder();
    if (!input || std::ranges::find(inputs, input) != inputs.end()) continue;
    inputs.push_back(input);
    if (input->errorCode() == OV_ERR_FILE_READ && *input->errorDesc()) _job->copyToLog(input->errorDesc());
  }
}

void TranscodeRun::_closePipe() {
  if (OvMuxer* muxer = _pipe->muxer()) {
    ov_dbg()->info("[transcoder] Calling cbMuxClose()");
    _guarded([&] { _hosted([&] { return _host.cbMuxClose(muxer); }); });
    ov_dbg()->info("[transcoder] cbMuxClose() returned");
  }
  ov_dbg()->info("[transcoder] closing encoding pipe");
  _guarded([&] { _shared.stallWatch.restart(_pipe->sink()); });
  if (_status == OV_OK) _guarded([&] { _fail(withoutWarnings(_pipe->close())); });
  // A close that was broken off leaves the pipe open.
  if (_status != OV_OK && isOpen(*_pipe)) _guarded([&] { _pipe->abort(); });
  _shared.stallWatch.clear();
  ov_dbg()->info("[transcoder] encoding pipe closed");
}

void TranscodeRun::_release() {
  for (TransLink* link : _task.links()) _guarded([&] { _fail(withoutWarnings(link->close())); });
  _guarded([&] {
    _firstPass.deleteStatistics();
    _task.clearProcessParams(OV_STREAM_VIDEO | OV_STREAM_AUDIO);
    _task.setProcessParams(_videoDefaults, OV_STREAM_VIDEO);
    _task.setProcessParams(_audioDefaults, OV_STREAM_AUDIO);
  });
  _job->closeLog();
}

int TranscodeRun::_postprocess() {
  const Any command = _task.currentPostprocessCommand();
  if (trimAsciiSpace(command.utf8()).empty()) return OV_OK;
  _hosted([&] { return _host.cbPostprocess(command); });
  return execute_process(command);
}

// Does nothing for OV_OK.
void TranscodeRun::_fail(int status, std::string message) {
  if (status == OV_OK) return;
  _shared.control.requestStop();
  if (_status != OV_OK) return;
  _status = status;
  _message = std::move(message);
}

// The job must reach its end whatever a codec or a callback throws.
void TranscodeRun::_guarded(const std::function<void()>& stage) {
  try {
    stage();
  } catch (...) {
    const std::string text = currentExceptionText();
    logException("Transcoder", text);
    _fail(OV_ERR_FAILED, text);
  }
}
