// The life of the pipe, its data path and its sink.

#include "builtin/output/encode_pipe/encode_pipe2.h"

#include <utility>

#include "builtin/module_factories.h"
#include "builtin/output/encode_pipe/tuning.h"
#include "core/arch/detail/file_claim.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/stream_path.h"
#include "core/preset/preset_manager.h"
#include "core/stream/buf_stream.h"

namespace {

// Opens, feeds and closes a chain in which encoders write into a muxer and the muxer into a sink.
// Opening runs from the sink back to the encoders, while finishing runs the other way, so that
// what an encoder still holds can pass down the chain. Closing and aborting share one routine,
// which carries on past a component that fails. The state moves from Constructed to Initialized to
// Open, and finishing returns it to Initialized, from where the pipe can be opened again.
constexpr char kLogContext[] = "EncodePipe";

// Does nothing for a name that is empty, is no text or has no folder part. A folder that cannot be
// made is only logged, and opening goes on.
void createFolderOf(const Any& filename) {
  if (!filename.isText() || !filename) return;
  const Any folder = OvFile::getPath(filename);
  if (!folder || OvFile::isDir(folder)) return;
  if (OvFile::mkpath(folder) == OV_OK) {
    ov_log()->info("Created folder %s", folder.utf8().c_str());
  } else {
    ov_log()->error("Failed to create folder %s", folder.utf8().c_str());
  }
}

void logStreamError(const char* operation, int status, const OvOStream& stream, int index) {
  ov_dbg()->error("EncodePipe.%s: error (%d) at stream %s #%d (%s)", operation, status,
                  OvStreamPath::typeName(stream.type), index, stream.encoder->name());
}

// An exception counts as a failure, so that the components after this one still finish their files and threads.
template <class Component>
int finishComponent(Component& component, bool aborting) {
  return guardedCall(kLogContext, [&] { return aborting ? component.abort() : component.close(); });
}

}  // namespace

OvCodec* createEncodePipe() { return new EncodePipe2; }

// Each step has its own guard, so that an exception in one neither skips the others nor leaves the
// destructor. The muxer lets go of the sink's stream while both still exist.
EncodePipe2::~EncodePipe2() {
  if (getState() == State::Open) guardedCall(kLogContext, [&] { close(); });
  guardedCall(kLogContext, [&] { removeStreams(OV_STREAM_ALL); });
  if (_muxer) guardedCall(kLogContext, [&] { _muxer->detachOutStream(); });
}

int EncodePipe2::init() {
  if (getState() != State::Constructed) {
    ov_dbg()->warning("EncodePipe.init: Already initialized");
    return OV_OK;
  }
  if (ovPresetMgr()->builtinPresets().empty()) {
    return setError(OV_ERR_INVALID_VALUE, "No built-in presets, call OvPresetMgr::update() first.");
  }
  _sink = createCodec<OvSink>("filesink");
  if (!_sink) return setError(OV_ERR_FAILED, "Can not create file sink module.");

  // Without the muxer of this preset the pipe is still good for any other.
  _activatePreset(ovPresetMgr()->builtinPreset(0), 0);
  applyPreset(&_preset, 0);
  // Set last: after a failure above, the state is still Constructed and init() can be called
  // again.
  setState(State::Initialized);
  return OV_OK;
}

int EncodePipe2::open() {
  assertInited("EncodePipe2.open: invalid state");
  if (getState() == State::Open) return OV_OK;
  prepareStreams(*this);
  if (_createOutFolder) createFolderOf(getFilename());

  // A pipe that cannot open leaves none of the files that it began.
  NewOutputs created;
  // Covers exceptions only, as a plain failure has already been closed by _failToOpen. Closing
  // comes before discarding, so that the components are done with their files.
  ScopeExit closeAfterException([&] {
    guardedCall(kLogContext, [&] { close(); });
    created.discard();
  });
  const int status = _openComponents();
  closeAfterException.dismiss();
  if (status == OV_OK) setState(State::Open);
  if (status != OV_OK) created.discard();
  return status;
}

// Stops at the first failure. Encoders come last because they may deliver data once open, and the
// muxer and sink must be ready for it.
int EncodePipe2::_openComponents() {
  if (const int status = _sink->open()) return _failToOpen(status, *_sink);
  if (const int status = _muxer ? _muxer->open() : OV_OK) return _failToOpen(status, *_muxer);
  for (const auto& output : _streams) {
    if (!output->encoder || !output->stream->enabled()) continue;
    if (const int status = output->encoder->open()) {
      logStreamError("open", status, *output, indexOfStream(output.get()));
      return _failToOpen(status, *output->encoder);
    }
  }
  return OV_OK;
}

// Closes the whole chain, including components that were never opened. The error is set after
// close(), which may set one of its own, so the caller sees the first cause.
int EncodePipe2::_failToOpen(int status, const OvCodec& component) {
  const std::string reason = component.errorDesc();  // Closing may replace it.
  close();
  return setError(status, "%s", reason.c_str());
}

int EncodePipe2::close() {
  assertInited("EncodePipe.close: invalid state");
  const int status = _finish(false);
  if (status != OV_OK || !_muxer) return status;
  // Reached only when the encoders, muxer and sink all finished without an error.
  if (!_muxer->getParam("meta_out").asDict().empty()) trySetParam(*_muxer, "analyzeUV", 1);
  return OV_OK;
}

int EncodePipe2::abort() {
  assertInited("EncodePipe.abort: invalid state");
  return _finish(true);
}

int EncodePipe2::_finish(bool aborting) {
  int result = OV_OK;
  for (const auto& output : _streams) {
    const int status = output->encoder ? finishComponent(*output->encoder, aborting) : OV_OK;
    if (status != OV_OK) logStreamError(aborting ? "abort" : "close", status, *output, indexOfStream(output.get()));
    // Codes are combined bit by bit: a result other than OV_OK tells that something failed, not
    // which code it was.
    result |= status;
  }
  // If both the muxer and the sink fail, the sink's text is the one that stays in errorDesc().
  // Failures of encoders are logged but set no error text here.
  const auto report = [&](int status, const std::string& component) {
    if (status == OV_OK) return;
    setError(OV_ERR_FAILED, "%s %s failed.", aborting ? "Aborting" : "Closing", component.c_str());
    ov_log()->error("%s", errorDesc());
    result |= status;
  };
  if (_muxer) report(finishComponent(*_muxer, aborting), ovFormat("muxer '%s'", _muxer->displayName()));
  report(finishComponent(*_sink, aborting), "sink");
  setState(State::Initialized);
  return result;
}

int EncodePipe2::flush() {
  // The sink comes second, to store what the muxer lets go.
  const int status = _muxer ? _muxer->flush() : OV_OK;
  return status | (_sink ? _sink->flush() : OV_OK);
}

int EncodePipe2::writeFrame(OvFrame* frame, int stream) {
  OvVideoEncoder* target = videoEncoder(stream);
  OV_ASSERT(target, "Invalid video stream");
  return target->writeFrame(frame);
}

int EncodePipe2::writePcm(const OvPcm* pcm, int stream, int count) {
  OvAudioEncoder* target = audioEncoder(stream);
  OV_ASSERT(target, "Invalid audio stream");
  return target->writePcm(pcm, count);
}

int EncodePipe2::setSink(const char* name) {
  OV_ASSERT(name && *name);
  if (const int status = _refuseIfOpen("setSink")) return status;
  CodecPtr<OvSink> replacement = createCodec<OvSink>(name);
  if (!replacement) {
    ov_dbg()->error("[EncodePipe2] setSink: Invalid module %s", name);
    return OV_ERR_FAILED;
  }
  // An unknown name has returned by now with the old sink still attached. The muxer must detach
  // before the assignment below destroys the sink whose stream it uses.
  if (_muxer) _muxer->detachOutStream();
  _sink = std::move(replacement);
  _sink->init();
  if (_muxer) _muxer->attachOutStream(_sink->outputStream());
  return OV_OK;
}

int EncodePipe2::_refuseIfOpen(const char* operation) const {
  return getState() == State::Open ? setError(OV_ERR_STATE, "%s: illegal state", operation) : OV_OK;
}

void EncodePipe2::_assertNotOpen(const char* operation) const {
  OV_ASSERT(_refuseIfOpen(operation) == OV_OK, errorDesc());
}

OvMuxer& EncodePipe2::_requireMuxer() const {
  OV_ASSERT(_muxer, "The encode pipe has no muxer");
  return *_muxer;
}

OvSink& EncodePipe2::_requireSink() const {
  OV_ASSERT(_sink, "Not inited");
  return *_sink;
}
