#include "core/transcode/detail/transcoder_private.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/detail/job_context.h"
#include "core/base/format.h"
#include "core/base/util.h"
#include "core/codec/registry.h"

OvTranscoder_p::OvTranscoder_p(OvTask* ownTask) : _ownTask(ownTask ? ownTask : new OvTask), _task(_ownTask.get()) {
  settings.metaName = OvUtil::makeMetaName(ov_registry()->tempDir());
  updateState();
}

namespace {

// How long a stop waits for a run that has not set a stall period of its own.
constexpr double kDefaultStopWait = 10.0;
// Some thirty years: a longer stall period, even an infinite one, is as good as none, and still fits the clock.
constexpr double kLongestStopWait = 1e9;

}  // namespace

void OvTranscoder_p::beginRun(bool synchronous) {
  // A pause asked for before the run, or after the last one ended, would hold it up before it begins.
  control.setPaused(false);
  stallWatch.clear();
  const double stallPeriod = ov_registry()->getDbgOption("deadlockPeriod").asDouble(0);
  _stopWait = stallPeriod > 0 ? stallPeriod : kDefaultStopWait;
  _abandoned = false;
  const std::scoped_lock lock(_mutex);
  _settled = false;
  _starting = false;
  _started = {};
  if (_thread.joinable()) _thread.join();
  control.clearStop();
  _runThread = std::this_thread::get_id();
  _synchronous = synchronous;
  _state = State::Transcoding;
}

bool OvTranscoder_p::startThread(std::function<void()> job) {
  const std::scoped_lock lock(_mutex);
  _runThread = std::thread::id();
  try {
    _thread = startJobThread([this, job = std::move(job)] {
      _runThread = std::this_thread::get_id();
      ov_dbg()->debug("Transcoder thread started");
      job();
      endRun();
      ov_dbg()->debug("Transcoder thread exiting");
      _runThread = std::thread::id();
    });
    return true;
  } catch (const std::system_error&) {
    _runThread = std::this_thread::get_id();
    return false;
  }
}

void OvTranscoder_p::endRun() {
  restoreTask();
  const std::scoped_lock lock(_mutex);
  // A job thread stays the run's own until it exits, so that it never tries to join itself.
  if (!_thread.joinable()) _runThread = std::thread::id();
  _state = State::Linked;
  _starting = false;
  ++_runsEnded;
  _changed.notify_all();
}

void OvTranscoder_p::markStarting() {
  const std::scoped_lock lock(_mutex);
  _starting = true;
  _changed.notify_all();
}

void OvTranscoder_p::markStarted() {
  const std::scoped_lock lock(_mutex);
  if (!std::exchange(_starting, false)) return;
  _started = std::chrono::steady_clock::now();
  _changed.notify_all();
}

int OvTranscoder_p::stopRun(bool waitUntilEnded) {
  // A job that waited for another could wait for ever: the other may be waiting for it.
  if (isOnRunThread() || (JobContext::current() && !waitUntilEnded)) {
    control.interrupt();
    return OV_OK;
  }
  std::unique_lock lock(_mutex);
  const unsigned runsEnded = _runsEnded;
  const bool running = _state == State::Transcoding;
  control.interrupt();
  const auto ended = [&] { return !running || _runsEnded != runsEnded; };
  const auto asked = std::chrono::steady_clock::now();
  const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::min(_stopWait.load(), kLongestStopWait)));
  // The bound runs from the stop, or from the end of the job's start when that comes later.
  const auto answeredInTime = [&] {
    for (;;) {
      // A start is short.
      _changed.wait(lock, [&] { return ended() || !_starting; });
      if (ended()) return true;
      if (!_changed.wait_until(lock, std::max(asked, _started) + bound, [&] { return ended() || _starting; })) {
        return false;
      }
    }
  };
  // A run that has settled has only the host's own callbacks and commands left.
  if (!waitUntilEnded && !answeredInTime() && !_settled) {
    // The run keeps its state: it is still going, somewhere in a codec or a callback of the host's.
    _abandoned = true;
    lock.unlock();
    return setError(OV_ERR_FAILED, abandonedText());
  }
  _changed.wait(lock, ended);
  // Whoever has begun another run meanwhile has joined the thread.
  if (_state != State::Transcoding && _thread.joinable()) _thread.join();
  return OV_OK;
}

bool OvTranscoder_p::settle() {
  const std::scoped_lock lock(_mutex);
  _settled = !_abandoned;
  return _settled;
}

std::string OvTranscoder_p::abandonedText() const {
  return ovFormat("Transcoder: the job did not stop within %g seconds; its output is incomplete", _stopWait.load());
}

int OvTranscoder_p::setError(int code, std::string_view text) {
  copyError(code, text);
  ov_dbg()->error("Transcoder: %s (%d)", errorText, code);
  return code;
}

int OvTranscoder_p::copyError(int code, std::string_view text) {
  // The text may be the one that it replaces.
  ovFormatInto(errorText, "%s", std::string(text).c_str());
  return errorCode = code;
}
