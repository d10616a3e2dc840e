/*
 * Holds the state that video and audio links share: the two pipes, the stream numbers with their
 * parameter paths, the settings and the last error. `init` binds the pipes and clears the run
 * flags and the error. The media-specific steps are left to subclasses, and the defaults here
 * answer for links without audio counts or caption sources.
 */
#include "core/transcode/link.h"

#include "core/base/dbg_log.h"
#include "core/base/detail/varargs.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/registry.h"
#include "core/codec/stream_path.h"
#include "core/transcode/encode_pipe.h"

TransLink::TransLink() = default;
TransLink::~TransLink() = default;

int TransLink::init(OvDecodePipe* dp, int decStream, OvEncodePipe* ep, int encStream) {
  // Closing must come before the members are replaced, so that close() still sees the old pipes
  // and streams.
  if (_open) close();
  _decoder = dp;
  _encoder = ep;
  _decStream = decStream;
  _encStream = encStream;
  // type() is virtual, so the paths are built here and not in the constructor, where the
  // subclass's answer is not available.
  _decStreamPath = OvStreamPath{type(), decStream}.text();
  _encStreamPath = OvStreamPath{type(), encStream}.text();
  _open = _finished = _started = _logProgress = false;
  return setError(OV_OK, nullptr);
}

double TransLink::samplesPerFrame() const { OV_FAIL(); }
int64_t TransLink::outSamplesPerFrames(int, const OvFramerate&) const { return 0; }
int64_t TransLink::outProcessed() const { return 0; }
int TransLink::addMetaSource(OvDecodePipe*, int, int, const MetaProcessParams&) { OV_FAIL(); }
int TransLink::nrMetaSources() const { return 0; }
OvDecodePipe* TransLink::metaSource(int) { return nullptr; }
int TransLink::metaSourceStreamNr(int) const { return -1; }

void TransLink::setProcessParams(const ProcessParams& params) {
  // Each accessor gives null for a setting that is absent, and that setting then keeps its present
  // value.
  if (const auto* points = params.inOutPoints()) _processParams.setInOutPoints(*points);
  if (const auto* chapters = params.chapterPoints()) _processParams.setChapterPoints(*chapters);
  if (const auto* filters = params.filters()) _processParams.setFilters(*filters);
  if (const auto* matrix = params.audioChannelMap()) _processParams.setAudioChannelMap(*matrix);
  if (const auto* reports = params.getQualityStatsSetup()) _processParams.setQualityLog(*reports);
}

int TransLink::copyFormat() {
  AnyDict format;
  // Both stream numbers are -1 until `init`, so the test also keeps the null pipes from being
  // used.
  if (_decStream == -1 || _encStream == -1 || _getInParams(format) != OV_OK) return OV_ERR_FAILED;
  return _setOutParams(format);
}

int TransLink::_getInParams(AnyDict& out) {
  out = _decoder->getParam(_decStreamPath.asString()).asDict();
  return OV_OK;
}

int TransLink::_setOutParams(AnyDict& in) {
  _encoder->setParam(_encStreamPath.asString(), in);
  return OV_OK;
}

int TransLink::setError(int code, const char* text) {
  // An error code with null or empty text is still recorded, but it clears the previous text and
  // logs nothing.
  const bool hasText = code != OV_OK && text && *text;
  _errorText = hasText ? text : "";
  if (hasText) ov_dbg()->logs(OV_LOG_ERROR, errorDesc());
  return _errorCode = code;
}

int TransLink::copyError(int code, const char* text) {
  // The text is stored before the code and only when there is some, so a bare code can follow an
  // earlier message without erasing it.
  if (text && *text) _errorText = text;
  return _errorCode = code;
}

Any TransLink::_encPar(const char* name) const { return ovFormat("%s/%s", _encStreamPath.asString(""), name); }

void TransLink::_getDbgOpts() { _logProgress = ov_registry()->getDbgOption("log_progress").asInt32(0) != 0; }

void TransLink::_logLine(int level, const char* format, ...) const {
  OV_WITH_VARARGS(format, _logLineV(level, format, args));
}

void TransLink::_trace(const char* format, ...) const {
  // The flag is tested first, so no text is formatted while progress logging is off.
  if (_logProgress) OV_WITH_VARARGS(format, _logLineV(OV_LOG_PROGRESS, format, args));
}

void TransLink::_logLineV(int level, const char* format, va_list args) const {
  ov_dbg()->log(level, "%s @ %p: %s", type() == OV_STREAM_VIDEO ? "VLink" : "ALink", static_cast<const void*>(this),
                ovFormatV(format, args).c_str());
}
