#include "core/codec/base_decode_pipe.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/base/exception.h"
#include "core/codec/stream_path.h"

namespace {

constexpr char kInvalidStream[] = "DecodePipe: invalid stream";

const char* methodName(const char* method) { return method ? method : "method"; }

}  // namespace

BaseDecodePipe::BaseDecodePipe() = default;

BaseDecodePipe::~BaseDecodePipe() = default;

int BaseDecodePipe::init() { return OV_OK; }

int BaseDecodePipe::setParam(const char* name, const Any& value) {
  if (name != std::string_view("filename")) return OvDecodePipe::setParam(name, value);
  _filename = value;
  return OV_OK;
}

void BaseDecodePipe::getParam(const char* name, Any& value) const {
  const std::optional<OvStreamPath> path = OvStreamPath::parse(name);
  if (name == std::string_view("filename")) {
    value = _filename;
  } else if (path && !findStream(path->type, path->stream)) {
    value.invalidate();
  } else {
    OvDecodePipe::getParam(name, value);
  }
}

int BaseDecodePipe::close() {
  if (getState() != State::Open) return OV_OK;
  _streams.clear();
  return OvDecodePipe::close();
}

int BaseDecodePipe::nrStreams(int typeMask) const {
  const auto counts = [&](const auto& stream) { return typeMask == 0 || (stream->type() & typeMask); };
  return static_cast<int>(std::ranges::count_if(_streams, counts));
}

DPipeStream* BaseDecodePipe::findStream(int type, int stream) const {
  int number = 0;
  for (const auto& candidate : _streams) {
    if (candidate->type() == type && number++ == stream) return candidate.get();
  }
  return nullptr;
}

int BaseDecodePipe::checkState(State required, const char* method) const {
  if (getState() == required) return OV_OK;
  return setError(OV_ERR_STATE, "Invalid state %d in %s call", static_cast<int>(required), methodName(method));
}

int BaseDecodePipe::checkStream(int type, int stream, const char* method) const {
  if (stream >= 0 && stream < nrStreams(type)) return OV_OK;
  return setError(OV_ERR_INVALID_ARG, "Invalid stream %s#%d in %s call", OvStreamPath::typeName(type), stream,
                  methodName(method));
}

void BaseDecodePipe::getStreamParam(int type, int stream, const char* name, Any& value) const {
  const DPipeStream* found = findStream(type, stream);
  value = found ? found->params()[name] : Any();
}

void BaseDecodePipe::getStreamParams(int type, int stream, AnyDict& params) const {
  const DPipeStream* found = findStream(type, stream);
  params = found ? found->params() : AnyDict();
}

int BaseDecodePipe::setStreamParam(int, int, const char*, const Any&) { return OV_ERR_UNSUPPORTED; }

int BaseDecodePipe::seekToSample(int64_t, int) { return OV_ERR_UNSUPPORTED; }

int BaseDecodePipe::seekToFrame(int64_t, int) { return OV_ERR_UNSUPPORTED; }

int BaseDecodePipe::readFrame(int) { return OV_ERR_UNSUPPORTED; }

int BaseDecodePipe::readSamples(int, int) { return OV_ERR_UNSUPPORTED; }

OvFrame* BaseDecodePipe::getFramePtr(int) { return nullptr; }

OvPcm* BaseDecodePipe::getAudioPtr(int) { return nullptr; }

int BaseDecodePipe::nrFrames(int stream) const {
  requireState(State::Open, "nrFrames");
  const DPipeStream* video = findStream(OV_STREAM_VIDEO, stream);
  if (!video) {
    setError(OV_ERR_FAILED, "invalid video stream number %d", stream);
    OV_FAIL(errorDesc());
  }
  return video->params().getInt32("frames", OV_ERR_UNSUPPORTED);
}

int64_t BaseDecodePipe::nrSamples(int stream) const {
  requireState(State::Open, "nrSamples");
  const DPipeStream* audio = findStream(OV_STREAM_AUDIO, stream);
  if (!audio) {
    setError(OV_ERR_FAILED, "invalid audio stream #%d", stream);
    OV_FAIL(errorDesc());
  }
  return audio->params().getInt64("samples", OV_ERR_UNSUPPORTED);
}

DPipeStream& BaseDecodePipe::_streamToSelect(int type, int stream) {
  DPipeStream* found = findStream(type, stream);
  if (!found) {
    setError(OV_ERR_FAILED, kInvalidStream);
    OV_FAIL();
  }
  return *found;
}

int BaseDecodePipe::select(int type, int stream) {
  DPipeStream& target = _streamToSelect(type, stream);
  if (target._opened) return OV_OK;
  const int status = target.open();
  target._opened = status == OV_OK;
  return status;
}

int BaseDecodePipe::deselect(int type, int stream) {
  DPipeStream& target = _streamToSelect(type, stream);
  if (target._opened) target.close();
  target._opened = false;
  return OV_OK;
}

int BaseDecodePipe::selected(AnyDict& streams) const {
  streams.clear();
  for (int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    AnyVector& numbers = streams.ensureVector(OvStreamPath::typeName(type));
    for (int stream = 0; findStream(type, stream); ++stream) numbers.append(stream);
  }
  return OV_OK;
}

bool BaseDecodePipe::isSelected(int type, int stream) const {
  const DPipeStream* found = findStream(type, stream);
  return found && found->isOpened();
}
