#pragma once

#include <memory>
#include <utility>

#include "core/codec/base_muxer.h"
#include "core/codec/detail/optional_param.h"
#include "core/stream/buf_stream.h"

/// A muxer that writes files of its own, or none, and so tells the sink's stream to do nothing.
class StandaloneMuxer : public BaseMuxer {
 public:
  int init() override { return getState() == State::Constructed ? BaseMuxer::init() : OV_OK; }

  int attachOutStream(OvBufStream* stream) override {
    detachOutStream();
    if (stream) stream->setParam("doNothing", 1);
    _output = stream;
    return OvMuxer::attachOutStream(stream);
  }

  int detachOutStream() override {
    if (!_output) return OV_OK;
    catchParamException([&] { return _output->setParam("doNothing", 0); });
    _output->setAtachee(nullptr);
    _output = nullptr;
    return OV_OK;
  }

 protected:
  /// Initialises `stream` with `desc` and keeps it among the inputs of `type`; null, with the error set, when it
  /// refuses the description.
  OvBufStream* _addInput(int type, std::unique_ptr<OvBufStream> stream, const AnyDict& desc) {
    if (stream->init(desc) == OV_OK) return _inputs[type].emplace_back(std::move(stream)).get();
    setError(OV_ERR_FAILED, "init failed");
    return nullptr;
  }
};
