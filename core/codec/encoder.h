#pragma once

#include "core/codec/codec.h"

class OvBufStream;
class OvFrame;
class OvPcm;

/// A codec that writes into a buffered stream. Its module binds it with OvModule::_setAttrs.
class OV_API OvEncoder : public OvCodec {
 public:
  OvEncoder();

  /// Called before open. The stream stays the caller's; the base records this encoder as its attached codec.
  virtual int attachOutStream(OvBufStream* stream);
  /// Called after close.
  virtual int detachOutStream();
  /// Ends a failed job; the base closes.
  virtual int abort();
};

class OV_API OvAudioEncoder : public OvEncoder {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_AUDIO_ENCODER;
  /// As the count of writePcm: all that the buffer holds.
  static constexpr int OV_ALL_SAMPLES = -1;

  /// Ignores the names that the transcoder sets on every audio encoder, and rejects the others.
  int setParam(const char* name, const Any& value) override;
  void* getInterface(int id) const override;
  /// Encodes the first `count` samples of a buffer that is lent for the call. Smart rendering passes null.
  virtual int writePcm(const OvPcm* pcm, int count = OV_ALL_SAMPLES) = 0;
};

class OV_API OvVideoEncoder : public OvEncoder {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_VIDEO_ENCODER;

  /// Spreads "bitrate" over "vbr", "minVBitrate", "maxVBitrate" and "vBitrate", ignores the names that the transcoder
  /// sets on every video encoder, and rejects the others.
  int setParam(const char* name, const Any& value) override;
  /// Answers "bitrate", "inFOURCC", "frameAspectEx", "palRange", "multiViewPossible" and "nrViews".
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  void* getInterface(int id) const override;
  /// Encodes a frame that is lent for the call. Smart rendering passes null.
  virtual int writeFrame(OvFrame* frame) = 0;
  /// The frame last handed in when the encoder keeps it, else null.
  virtual OvFrame* getOutFrame() = 0;
};

class OV_API OvSubpicEncoder : public OvEncoder {
 public:
  static constexpr int OV_INTERFACE_ID = OV_INTERFACE_SUBPIC_ENCODER;

  void* getInterface(int id) const override;
};
