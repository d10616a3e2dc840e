#pragma once

#include "core/base/export.h"
#include "core/stream/buf_stream.h"

/// Counts what is written and drops it. Requests of up to "size" bytes are served.
class OV_API OvNullBufStream : public OvBufStream {
 public:
  explicit OvNullBufStream(OvCodec* owner = nullptr) : OvBufStream(owner) {}
  ~OvNullBufStream() override;

  using OvBufStream::init;
  /// Asserts when there is no memory for the buffer.
  int init(const AnyDict& params) override;
  void destroy(int abort) override;
  /// Null before `init`.
  bufstream* input() override { return _record; }
  bufstream* output() override { return nullptr; }

 private:
  bufstream* _record = nullptr;
};
