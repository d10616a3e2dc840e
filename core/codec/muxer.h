#pragma once

#include "core/base/stream_type.h"
#include "core/codec/encoder.h"

class OvFileMuxConfig;

/// Reads elementary streams from input streams that it owns, and writes a container into its output stream.
/// Streams are addressed by an OV_STREAM_ type and their number within that type.
class OV_API OvMuxer : public OvEncoder {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_MUXER;

  /// Ignores the names that the transcoder sets on every muxer, and rejects the others.
  int setParam(const char* name, const Any& value) override;
  /// Answers "maxStreams" with {"vids": 1, "auds": 1, "subs": 0, "total": 2} and "programsSupported" with 0.
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  void* getInterface(int id) const override;

  /// Creates the input for one elementary stream; null on failure.
  virtual OvBufStream* addStream(int type, const AnyDict& desc) = 0;
  virtual int removeStreams(int typeMask) = 0;
  virtual int removeStream(int type, int stream) = 0;
  virtual int nrStreams(int typeMask) const = 0;
  virtual OvBufStream* stream(int type, int stream) const = 0;
  virtual int flush();
  /// Writes the container of the files that `config` lists into `out`. The base gives OV_ERR_FAILED.
  virtual int muxElementaryStreams(OvFileMuxConfig& config, OvBufStream& out);
  /// Sets the entries in key order, skipping those that throw OvParamException; returns the sum of the other results.
  virtual int setStreamParams(int type, int stream, const AnyDict& params);
  virtual void getStreamParams(int type, int stream, AnyDict& params) const;
  /// The base gives OV_ERR_INVALID_PARAM.
  virtual int setStreamParam(int type, int stream, const char* name, const Any& value);
  /// The base picks the value from getStreamParams; invalid when it is absent.
  virtual void getStreamParam(int type, int stream, const char* name, Any& value) const;
};
