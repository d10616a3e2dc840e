#include "core/transcode/detail/transcoder_private.h"

#include <system_error>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/util.h"
#include "core/codec/registry.h"

OvTranscoder_p::OvTranscoder_p(OvTask* ownTask) : _ownTask(ownTask ? ownTask : new OvTask), _task(_ownTask.get()) {
  settings.metaName = OvUtil::makeMetaName(ov_registry()->tempDir());
  updateState();
}

void OvTranscoder_p::beginRun(bool synchronous) {
  if (synchronous) control.setPaused(false);
  stallWatch.clear();
  const std::scoped_lock lock(_mutex);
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
    _thread = std::thread([this, job = std::move(job)] {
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
  ++_runsEnded;
  _runEnded.notify_all();
}

void OvTranscoder_p::stopRun() {
  if (isOnRunThread()) return control.requestStop();
  std::unique_lock lock(_mutex);
  const unsigned runsEnded = _runsEnded;
  const bool running = _state == State::Transcoding;
  // The pause lock is held during a callback, which may be slow.
  lock.unlock();
  control.interrupt();
  lock.lock();
  _runEnded.wait(lock, [&] { return !running || _runsEnded != runsEnded; });
  // Whoever has begun another run meanwhile has joined the thread.
  if (_state != State::Transcoding && _thread.joinable()) _thread.join();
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
