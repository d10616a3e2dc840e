#pragma once

#include "core/codec/codec.h"

class OvBufStream;

/// The last codec of an output: it owns the stream that the muxer writes the container into.
class OV_API OvSink : public OvCodec {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_SINK;

  void* getInterface(int id) const override;
  /// The stream stays the sink's, and carries data between open and close.
  virtual OvBufStream* outputStream() = 0;
  virtual int flush();
  /// Ends a failed job; the base closes.
  virtual int abort();

 protected:
  explicit OvSink(const OvModule* module = nullptr);
};
