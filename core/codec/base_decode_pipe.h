#pragma once

#include <memory>
#include <vector>

#include "core/codec/decode_pipe.h"
#include "core/codec/decode_stream.h"

/// A decoder that keeps a list of stream objects. An importer's open appends them to `_streams`, fills their
/// parameters and ends with OvDecodePipe::open; it overrides the seeks and reads that it supports, and the others give
/// OV_ERR_UNSUPPORTED or null.
class OV_API BaseDecodePipe : public OvDecodePipe {
 public:
  BaseDecodePipe();
  ~BaseDecodePipe() override;

  /// Leaves the state as it is, so an importer takes parameters and opens in the state Constructed too.
  int init() override;
  /// Keeps "filename".
  int setParam(const char* name, const Any& value) override;
  /// The invalid value for "video1", "audio3/channels" and the like when the pipe has no such stream.
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  /// Deletes the streams of an open pipe.
  int close() override;

  /// The mask 0 counts all streams.
  int nrStreams(int typeMask) const override;
  /// The invalid value, or an empty dictionary, for a stream that the pipe does not have.
  void getStreamParam(int type, int stream, const char* name, Any& value) const override;
  using OvDecodePipe::getStreamParam;
  void getStreamParams(int type, int stream, AnyDict& params) const override;
  int setStreamParam(int type, int stream, const char* name, const Any& value) override;
  int seekToSample(int64_t sample, int stream) override;
  int seekToFrame(int64_t frame, int stream) override;
  int readFrame(int stream) override;
  int readSamples(int count, int stream) override;
  /// The stream's "frames"; OV_ERR_UNSUPPORTED unless that is an Int32.
  int nrFrames(int stream) const override;
  /// The stream's "samples"; OV_ERR_UNSUPPORTED unless that is an Int64.
  int64_t nrSamples(int stream) const override;
  OvFrame* getFramePtr(int stream) override;
  OvPcm* getAudioPtr(int stream) override;
  int select(int type, int stream) override;
  int deselect(int type, int stream) override;
  /// Lists every video and audio stream, selected or not.
  int selected(AnyDict& streams) const override;
  bool isSelected(int type, int stream) const override;

 protected:
  /// The stream of that number within its type, or null.
  DPipeStream* findStream(int type, int stream) const;
  /// OV_OK, or sets and returns OV_ERR_STATE.
  int checkState(State required, const char* method = nullptr) const;
  /// OV_OK, or sets and returns OV_ERR_INVALID_ARG.
  int checkStream(int type, int stream, const char* method = nullptr) const;

  std::vector<std::unique_ptr<DPipeStream>> _streams;
  Any _filename;

 private:
  DPipeStream& _streamToSelect(int type, int stream);
};
