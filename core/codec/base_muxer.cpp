#include "core/codec/base_muxer.h"

#include "core/base/exception.h"
#include "core/stream/buf_stream.h"

BaseMuxer::BaseMuxer() = default;

BaseMuxer::~BaseMuxer() = default;

int BaseMuxer::attachOutStream(OvBufStream* stream) {
  requireState(State::Initialized, "attachOutStream");
  _output = stream;
  return OvMuxer::attachOutStream(stream);
}

int BaseMuxer::detachOutStream() {
  requireState(State::Initialized, "detachOUtStream");
  if (_output) _output->setAtachee(nullptr);
  _output = nullptr;
  return OV_OK;
}

int BaseMuxer::removeStreams(int typeMask) {
  requireState(State::Initialized, "removeStream");
  for (int type : OV_STREAM_TYPES) {
    if (type & typeMask) _inputs[type].clear();
  }
  return OV_OK;
}

int BaseMuxer::removeStream(int type, int stream) {
  requireState(State::Initialized, "removeStream");
  const OvBufStream* removed = this->stream(type, stream);
  std::erase_if(_inputs[type], [&](const auto& input) { return input.get() == removed; });
  return OV_OK;
}

int BaseMuxer::nrStreams(int typeMask) const {
  size_t count = 0;
  for (int type : OV_STREAM_TYPES) {
    if (typeMask == 0 || (type & typeMask)) count += _inputs[type].size();
  }
  return static_cast<int>(count);
}

OvBufStream* BaseMuxer::stream(int type, int stream) const {
  if (stream < 0 || stream >= nrStreams(type)) {
    setError(OV_ERR_INVALID_ARG, "Invalid stream number %d, nStreams=%d", stream, nrStreams(type));
    OV_FAIL();
  }
  if (!ovIsStreamType(type)) {
    setError(OV_ERR_INVALID_ARG, "Invalid stream type %d", type);
    OV_FAIL();
  }
  return _inputs[type][stream].get();
}
