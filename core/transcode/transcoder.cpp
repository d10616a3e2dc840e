/*
 * Runs a task from its decoders to its encode pipe, on the caller's thread or on one of its own.
 * The public methods are thin: the task, the settings and the state of the run live in the private
 * object `_p`, and the work is done by a TranscodeRun that is created for each run. Linking and
 * replacing the encoder or a decoder assert that nothing is running, because the run uses the same
 * task. The callbacks here are defaults that at most write a log line and return OV_OK.
 */
#include "core/transcode/transcoder.h"

#include <string_view>

#include "core/base/dbg_log.h"
#include "core/base/detail/job_context.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/detail/varargs.h"
#include "core/base/log_buffer.h"
#include "core/codec/detail/message_text.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/registry.h"
#include "core/transcode/detail/transcode_run.h"
#include "core/transcode/detail/transcoder_private.h"
#include "core/transcode/encode_pipe.h"

namespace {

constexpr char kRunInProgress[] = "Transcoder: not allowed while transcoding";
constexpr char kNoPauseWhenSynchronous[] = "Transcoder: must not call pause/unpause() in synchronous mode.";

// Only warns; the caller stores the global setting all the same.
void discourage(const char* what) {
  ov_dbg()->warning("Transcoder: Setting global %s, using ProcessParams is recommended.", what);
}

// The registry decides how an unknown name is reported: by a return code or by an exception.
// Callers of `setParam` must be ready for both.
int rejectParam(const char* name) {
  if (!ov_registry()->throwParamException()) return OV_ERR_INVALID_PARAM;
  const std::string message = ovFormat("Transcoder.setParam - invalid param '%s'", name);
  ov_dbg()->debug("Exception: %s", message.c_str());
  throw OvParamException(message.c_str());
}

}  // namespace

OvTranscoder::OvTranscoder(OvTask* task) : _p(std::make_unique<OvTranscoder_p>(task)) {}

OvTranscoder::~OvTranscoder() {
  // The run uses this object to its end.
  _p->stopRun(true);
  // Only a callback of the run gets past that while it lasts, and nothing sound could follow: this ends the process.
  OV_ASSERT(!isTranscoding(), kRunInProgress);
}

// Runs another task for one run only. It is swapped in before the other form is called, since that
// form works on whatever `_p` holds.
int OvTranscoder::transcode(OvTask* task, bool sync) {
  OV_ASSERT(!isTranscoding(), kRunInProgress);
  OV_ASSERT(task);
  _p->swapTask(task);
  // A run puts the task back when it ends, but an override of the other form may never begin one.
  const ScopeExit putBack([&] {
    // After an asynchronous start the run still needs the task at this point, so it stays in
    // place.
    if (!isTranscoding()) _p->restoreTask();
  });
  return transcode(sync);
}

// Opening happens on the caller's thread in both modes, so its failures are returned directly. In
// asynchronous mode OV_OK means only that the thread has started.
int OvTranscoder::transcode(bool sync) {
  OV_ASSERT(!isTranscoding(), kRunInProgress);
  _p->beginRun(sync);
  // Declared before `run`, so that on an early return the run is destroyed first and the state is
  // ended after it.
  ScopeExit endRun([&] { _p->endRun(); });
  auto run = std::make_unique<TranscodeRun>(*this, *_p);
  const JobScope scope(run->job());
  if (const int status = run->open()) return status;
  if (sync) {
    const int status = run->execute();
    // If this throws, the status is lost to the caller, but the scopes above still end the run.
    run->rethrow();
    return status;
  }

  // Holds a raw pointer that becomes owned only when the job executes. If the thread does not
  // start, `run` is still the sole owner and deletes it.
  const auto job = [started = run.get()] { std::unique_ptr<TranscodeRun>(started)->execute(); };
  if (!_p->startThread(job)) return setError(OV_ERR_FAILED, "Failed to spawn processing thread");
  // The thread may already have finished and deleted the run. `release` only gives up the pointer
  // and does not touch the object, so `run` must not be used after this.
  run.release();
  // Otherwise leaving this function would end a run that the thread is still working on.
  endRun.dismiss();
  return OV_OK;
}

int OvTranscoder::stop() { return _p->stopRun(); }

// Without a run this is an error, whereas `unpause` then returns OV_OK. A synchronous run occupies
// the calling thread, so both assert against it.
int OvTranscoder::pause() {
  if (!isTranscoding()) {
    ov_dbg()->warning("Transcoder: pause() ignored, nothing runs");
    return OV_ERR_STATE;
  }
  OV_ASSERT(!_p->isSynchronous(), kNoPauseWhenSynchronous);
  _p->control.setPaused(true);
  return OV_OK;
}

int OvTranscoder::unpause() {
  if (!isTranscoding()) return OV_OK;
  OV_ASSERT(!_p->isSynchronous(), kNoPauseWhenSynchronous);
  _p->control.setPaused(false);
  return OV_OK;
}

int OvTranscoder::setParam(const char* name, const Any& value) {
  TranscodeSettings& settings = _p->settings;
  const std::string_view key = name;
  if (key == "getOut") {
    // Not a setting: it goes straight to the first video encoder while a run lasts. At other times
    // it is ignored and OV_OK is returned.
    OvCodec* video = isTranscoding() && encoder() ? encoder()->videoEncoder(0) : nullptr;
    if (video) trySetParam(*video, name, value.asInt32());
  } else if (key == "twoPass") {
    settings.twoPass = value.isTrue();
  } else if (key == "smartRender") {
    settings.smartRender = value.isTrue();
  } else if (key == "closeEncoder") {
    settings.closeEncoder = value.isTrue();
  } else if (key == "writeLogfile") {
    settings.writeLogfile = value.isTrue();
  } else if (key == "metaName") {
    settings.metaName = value;
  } else if (key == "progress") {
    settings.progress = value.asDict();
  } else if (key == "logTask") {
    // A value that is not a dictionary is dropped without an error, and the earlier one stays.
    if (value.isDict()) settings.logTask = value.asDict();
  } else if (key == "effects") {
    discourage("video 'effects'");
    settings.effects = value.asDict();
  } else if (key == "audioEffects") {
    discourage("'audioEffects'");
    settings.audioEffects = value.asDict();
  } else if (key == "chapters") {
    discourage("'chapterPoints'");
    settings.chapters = value.asVector();
  } else if (key == "connMatrix") {
    discourage("'connMatrix' parameter");
    settings.connMatrix = value.asVector();
  } else if (key != "timecodeOffset") {
    // "timecodeOffset" does not get here: it is accepted, but nothing is stored for it.
    return rejectParam(name);
  }
  return OV_OK;
}

// A name without a branch here leaves `value` untouched, so the caller should preset it. That
// includes some that `setParam` accepts, such as "metaName" and "smartRender".
void OvTranscoder::getParam(const char* name, Any& value) const {
  const TranscodeSettings& settings = _p->settings;
  const std::string_view key = name;
  if (key == "twoPass") {
    value = settings.twoPass;
  } else if (key == "secondPass") {
    value = settings.twoPass && !_p->analyzing;
  } else if (key == "connMatrix") {
    value = settings.connMatrix;
  } else if (key == "writeLogfile") {
    value = settings.writeLogfile;
  } else if (key == "progress") {
    value = settings.progress;
  } else if (key == "srPossible") {
    // A count of video links, worked out anew by asking the encoders; 0 means that none can be
    // smart-rendered.
    value = task()->checkSmartRender();
  } else if (key == "deadlock" || key == "deadLock") {
    value = isTranscoding() && _p->stallWatch.isStalled();
  }
}

int OvTranscoder::cbDone(int code) {
  ov_dbg()->debug("Transcoding finished, error code = %d", code);
  return OV_OK;
}

int OvTranscoder::cbProgress(double) { return OV_OK; }

int OvTranscoder::cbPaused(bool paused) {
  ov_dbg()->logs(OV_LOG_DEBUG, paused ? "PAUSE" : "RESUME");
  return OV_OK;
}

int OvTranscoder::cbProcess() { return OV_OK; }

// Logs the command but does not run it.
int OvTranscoder::cbPostprocess(const Any& command) {
  ov_log()->info("Executing post process command %s", command.utf8().c_str());
  return OV_OK;
}

int OvTranscoder::cbMuxClose(OvMuxer*) { return OV_OK; }

int OvTranscoder::setEncoder(OvEncodePipe* pipe) {
  OV_ASSERT(!isTranscoding(), kRunInProgress);
  task()->setEncoder(pipe);
  _p->updateState();
  return OV_OK;
}

// `unlink` comes first because it asserts that nothing is running, and so guards the assignment
// too. The decoder is only remembered for `linkAll`; `link` takes its decoder as an argument.
int OvTranscoder::setDecoder(OvDecodePipe* dec) {
  unlink();
  _p->videoDecoder = dec;
  return OV_OK;
}

int OvTranscoder::setAudioDecoder(OvDecodePipe* dec) {
  unlink();
  _p->audioDecoder = dec;
  return OV_OK;
}

int OvTranscoder::link(OvDecodePipe* dec, int type, int decStream, int encStream) {
  OV_ASSERT(!isTranscoding(), kRunInProgress);
  const int result = task()->link(dec, type, decStream, encStream);
  if (result < 0) _p->setError(result, task()->errorDesc());
  _p->updateState();
  return result;
}

int OvTranscoder::link(OvDecodePipe* dec, int type, int decStream, int encStream, const ProcessParams& params) {
  OV_ASSERT(!isTranscoding(), kRunInProgress);
  const int result = task()->link(dec, type, decStream, encStream, params);
  // The error is recorded as OV_ERR_FAILED with the task's text, while the return value keeps the
  // task's own code. The form without `params` records that code itself.
  if (result < 0) _p->setError(OV_ERR_FAILED, task()->errorDesc());
  _p->updateState();
  return result;
}

int OvTranscoder::linkMeta(OvDecodePipe* dec, int type, int decStream, int unused, int encStream,
                           const MetaProcessParams& params) {
  OV_ASSERT(!isTranscoding(), kRunInProgress);
  const int result = task()->linkMeta(dec, type, decStream, unused, encStream, params);
  if (result < 0) _p->setError(OV_ERR_FAILED, task()->errorDesc());
  return result;
}

// With a separate audio decoder, stream 0 of each decoder goes to stream 0 of its type. Otherwise
// the task links the selected streams of the one decoder.
int OvTranscoder::linkAll() {
  unlink();
  OV_ASSERT(videoDecoder() && encoder(), "Transcoder.linkAll: decoder and/or encoder not specified");
  int result = OV_OK;
  if (audioDecoder()) {
    result = task()->link(videoDecoder(), OV_STREAM_VIDEO, 0, 0);
    if (result >= 0) result = task()->link(audioDecoder(), OV_STREAM_AUDIO, 0, 0);
    // Takes back the video link when the audio link fails, so that no half-linked task remains.
    // The task's error text survives this and is read below.
    if (result < 0) unlink();
  } else {
    result = task()->link(videoDecoder());
  }
  _p->updateState();
  // Success may be a link index, such as 1 for the audio link, and is turned into OV_OK.
  return result < 0 ? _p->setError(result, task()->errorDesc()) : OV_OK;
}

void OvTranscoder::unlink() {
  OV_ASSERT(!isTranscoding(), kRunInProgress);
  task()->unlink();
}

// Valid only on the run's thread and while `filtersAreLent` is set, as other threads could meet a
// filter in use. The result is null when there is no such link.
OvCodec* OvTranscoder::filter(int type, int n, const char* name, int index) {
  OV_ASSERT(_p->isOnRunThread() && _p->filtersAreLent,
            "OvTranscoder::filter has to be called from the cbProgress() or cbProcess()");
  TransLink* link = getLink(type, n);
  return link ? link->filter(name, index) : nullptr;
}

OvTask* OvTranscoder::task() const { return &_p->task(); }
OvDecodePipe* OvTranscoder::videoDecoder() const { return _p->videoDecoder; }
OvDecodePipe* OvTranscoder::audioDecoder() const { return _p->audioDecoder; }
OvTranscoder::State OvTranscoder::getState() const { return _p->state(); }
// A synchronous run cannot be paused and so gives false whatever the control holds.
bool OvTranscoder::isPaused() const { return isTranscoding() && !_p->isSynchronous() && _p->control.isPaused(); }
int OvTranscoder::errorCode() const { return _p->errorCode; }
const char* OvTranscoder::errorDesc() const { return _p->errorText; }

int OvTranscoder::setError(int code, const char* format, ...) {
  OV_WITH_VARARGS(format, _p->setError(code, messageText(format, args)));
  return code;
}

int OvTranscoder::copyError(int code, const char* text) { return _p->copyError(code, text ? text : ""); }
