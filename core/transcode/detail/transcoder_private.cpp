#include "core/transcode/detail/transcoder_private.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/dbg_log.h"
#include "core/base/detail/job_context.h"
#include "core/base/format.h"
#include "core/base/util.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/registry.h"
#include "core/transcode/encode_pipe.h"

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
  const std::scoped_lock lock(_mutex);
  if (_thread.joinable()) _thread.join();
  control.clearStop();
  _runThread = std::this_thread::get_id();
  _synchronous = synchronous;
  // Opening the links and the encode pipe is the codecs' work.
  _phase = Phase::Working;
  _hostCalls = 0;
  _answered = std::chrono::steady_clock::now();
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
  _phase = Phase::Idle;
  ++_runsEnded;
  _changed.notify_all();
}

void OvTranscoder_p::markStarting() {
  const std::scoped_lock lock(_mutex);
  if (_phase != Phase::Working) return;
  _phase = Phase::Starting;
  _changed.notify_all();
}

void OvTranscoder_p::markStarted() {
  const std::scoped_lock lock(_mutex);
  if (_phase != Phase::Starting) return;
  _phase = Phase::Working;
  _answered = std::chrono::steady_clock::now();
  _changed.notify_all();
}

bool OvTranscoder_p::markClosing() {
  const std::scoped_lock lock(_mutex);
  if (_phase == Phase::GivenUp) return false;
  _phase = Phase::Closing;
  _changed.notify_all();
  return true;
}

bool OvTranscoder_p::enterHost() {
  const std::scoped_lock lock(_mutex);
  if (_phase == Phase::GivenUp) return false;
  ++_hostCalls;
  return true;
}

void OvTranscoder_p::leaveHost() {
  const std::scoped_lock lock(_mutex);
  --_hostCalls;
  _answered = std::chrono::steady_clock::now();
  _changed.notify_all();
}

bool OvTranscoder_p::wasGivenUp() const {
  const std::scoped_lock lock(_mutex);
  return _phase == Phase::GivenUp;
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
  if (!waitUntilEnded && !_answers(lock, ended)) return _giveUp(lock);
  _changed.wait(lock, ended);
  // Whoever has begun another run meanwhile has joined the thread.
  if (_state != State::Transcoding && _thread.joinable()) _thread.join();
  return OV_OK;
}

bool OvTranscoder_p::_answers(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ended) {
  const auto asked = std::chrono::steady_clock::now();
  const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::min(_stopWait.load(), kLongestStopWait)));
  for (;;) {
    // The start is short, and a callback is the host's own code: both are waited for.
    _changed.wait(lock, [&] { return ended() || (_phase != Phase::Starting && _hostCalls == 0); });
    if (ended() || _phase == Phase::Closing) return true;
    if (_phase == Phase::GivenUp) return false;
    // The bound counts the time in codecs since the stop, or since the run last answered when that came later.
    const auto answered = _answered;
    const auto news = [&] { return ended() || _phase != Phase::Working || _hostCalls > 0 || _answered != answered; };
    if (!_changed.wait_until(lock, std::max(asked, answered) + bound, news)) return false;
  }
}

int OvTranscoder_p::_giveUp(std::unique_lock<std::mutex>& lock) {
  // Another stop may have given up already.
  if (std::exchange(_phase, Phase::GivenUp) != Phase::GivenUp) {
    // The run is still inside a codec, and may use these after their owner has been told that it can destroy them.
    std::vector<OvCodec*> codecs = {task().encoder()};
    for (OvDecodePipe* decoder : task().decoders()) codecs.push_back(decoder);
    _kept.keep(codecs);
    ovFormatInto(errorText, "%s", givenUpText().c_str());
    errorCode = OV_ERR_FAILED;
  }
  const std::string text = errorText;
  lock.unlock();
  ov_dbg()->error("Transcoder: %s (%d)", text.c_str(), OV_ERR_FAILED);
  return OV_ERR_FAILED;
}

std::string OvTranscoder_p::givenUpText() const {
  return ovFormat("Transcoder: the job did not stop within %g seconds; its output is incomplete", _stopWait.load());
}

void OvTranscoder_p::publishFailure(int code, std::string_view text) {
  // Once a stop has given up on the run, the stop's error is the run's: the host may be reading it.
  if (!wasGivenUp()) setError(code, text);
}

void OvTranscoder_p::setErrorCode(int code) {
  const std::scoped_lock lock(_mutex);
  if (_phase != Phase::GivenUp) errorCode = code;
}

int OvTranscoder_p::setError(int code, std::string_view text) {
  const std::string written = _writeError(code, text);
  ov_dbg()->error("Transcoder: %s (%d)", written.c_str(), code);
  return code;
}

int OvTranscoder_p::copyError(int code, std::string_view text) {
  _writeError(code, text);
  return code;
}

std::string OvTranscoder_p::_writeError(int code, std::string_view text) {
  // The text may be the one that it replaces.
  std::string copy(text);
  const std::scoped_lock lock(_mutex);
  // The error of a stop that gave up stays as it is, for the host may be reading it while the run goes on.
  if (_phase == Phase::GivenUp) return copy;
  ovFormatInto(errorText, "%s", copy.c_str());
  errorCode = code;
  return errorText;
}
