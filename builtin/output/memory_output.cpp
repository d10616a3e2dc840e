// "memsink" and "memmux": the units of every stream in one queue, which the host reads.

#include <memory>
#include <string_view>

#include "builtin/module_factories.h"
#include "core/codec/base_muxer.h"
#include "core/codec/sink.h"
#include "core/stream/mem_out_stream.h"

namespace {

// Owns the queue that the host polls and the stream that fills it. The stream only gets the
// queue's address.
class MemSink final : public OvSink {
 public:
  // Calls after the first do nothing, so an open sink is not set back.
  int init() override { return getState() == State::Constructed ? OvSink::init() : OV_OK; }
  int setParam(const char* name, const Any& value) override {
    if (name == std::string_view("filename")) {
      return _raiseInvalidParam(name, "the memory output writes no file, its units are read from outputQueue()");
    }
    return OvCodec::setParam(name, value);
  }

  void* getInterface(int id) const override {
    // The cast comes before the conversion to void*, as the receiver casts back to exactly this
    // base class.
    return id == OV_INTERFACE_OUTPUT_QUEUE ? static_cast<OvAuQueuePoll*>(&_queue) : OvSink::getInterface(id);
  }

  OvBufStream* outputStream() override { return &_stream; }

  int open() override {
    requireState(State::Initialized, "open");
    _stream.setOutputQueue(&_queue);
    if (const int status = _stream.init(); status != OV_OK) return setError(status, "memory allocation failed");
    setState(State::Open);
    return OV_OK;
  }

  int close() override {
    if (getState() != State::Open) return OV_OK;
    _stream.destroy();
    setState(State::Initialized);
    return OV_OK;
  }

 private:
  // Declared before the stream, so it is destroyed after the stream that points to it. It is
  // mutable because getInterface is const.
  mutable OvAuxinfoQueue _queue;
  OvMemOutStream _stream{this};
};

class MemMux final : public BaseMuxer {
 public:
  int init() override {
    setState(State::Initialized);
    return OV_OK;
  }

  OvBufStream* addStream(int type, const AnyDict&) override {
    requireState(State::Initialized, "addStream");
    if (type & ~OV_STREAM_ALL) {
      setError(OV_ERR_INVALID_ARG, "Invalid stream type");
      return nullptr;
    }
    // The muxer owns the inputs. Each is allocated on its own, so returned pointers stay valid
    // when the list grows.
    return _inputs[type].emplace_back(std::make_unique<OvMemOutStream>(this)).get();
  }

  int open() override {
    requireState(State::Initialized, "open");
    if (!_output) return setError(OV_ERR_STATE, "No output stream attached");
    // The queue is found by asking the attached output, which ties this muxer to an output like
    // MemSink, whose open() gives its stream the queue.
    const Any& queue = _output->getParam("outputQueue");
    if (!queue.asPointer<OvAuxinfoQueue>()) {
      return setError(OV_ERR_FAILED,
                      "output bufstream doesn't implement auxinfoQueue interface, use 'memsink' as output");
    }

    for (int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
      for (const auto& stream : _inputs[type]) {
        // Each input gets the queue before its init, in the same order as in MemSink.
        stream->setParam("outputQueue", queue);
        if (const int status = stream->init(); status != OV_OK) return setError(status, "memory allocation failed");
      }
    }
    setState(State::Open);
    return OV_OK;
  }

  int close() override {
    if (getState() == State::Open) setState(State::Initialized);
    return OV_OK;
  }
};

}  // namespace

// The caller takes over the new object.
OvCodec* createMemorySink() { return new MemSink; }

OvCodec* createMemoryMuxer() { return new MemMux; }
