#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/stream/buf_stream.h"
#include "tests/plugin/scripted.h"

/// False when the stream does not take all the bytes.
inline bool writeBytes(OvBufStream& stream, std::string_view bytes) {
  const OVThreads::OvLock lock(stream.criticalSection());
  bufstream* writer = stream.input();
  while (!bytes.empty()) {
    const auto size = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 4096));
    auto* data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    if (writer->copybytes(writer, data, size) != size) return false;
    bytes.remove_prefix(size);
  }
  return true;
}

/// Adds the events "attachOutStream", "detachOutStream" and "abort" of an encoder.
template <class Interface>
class ScriptedEncoder : public Scripted<Interface> {
 public:
  int attachOutStream(OvBufStream* stream) override {
    if (const int status = this->enter("attachOutStream")) return status;
    _stream = stream;
    return Interface::attachOutStream(stream);
  }

  int detachOutStream() override {
    if (const int status = this->enter("detachOutStream")) return status;
    _stream = nullptr;
    return Interface::detachOutStream();
  }

  int abort() override { return this->enterState("abort", OvCodec::State::Initialized); }

 protected:
  /// Writes one access unit and its description, when a stream is attached and enabled.
  template <class Description>
  int writeUnit(std::string_view bytes, uint32_t id, Description description) {
    if (!_stream || !_stream->enabled()) return OV_OK;
    if (!writeBytes(*_stream, bytes)) return this->setError(OV_ERR_FILE_WRITE, "The stream is full");
    description.length = static_cast<uint32_t>(bytes.size());
    _stream->input()->auxinfo(_stream->input(), 0, id, &description, sizeof description);
    return OV_OK;
  }

  OvBufStream* _stream = nullptr;
};
