#pragma once

#include <cstdint>

#include "core/codec/decode_pipe.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"
#include "core/value/framerate.h"

/// Where a MemInput gets its data. Both calls wait until it has arrived.
class IAVFeed {
 public:
  /// Fills `buffer` with up to `count` samples and returns how many, or OV_ERR_END_OF_STREAM.
  virtual int readSamples(unsigned char* buffer, int count, int stream) = 0;
  /// OV_OK, OV_ERR_END_OF_STREAM or a failure.
  virtual int readFrame(OvFrame& frame, int stream) = 0;

 protected:
  ~IAVFeed() = default;
};

/// The "FOURCC" of a pushed stream: a number, or a String that begins with the code.
uint32_t fourccParam(const Any& value);

/// A decoder over a feed, with at most one video and one audio stream, so that the links can move pushed media.
/// Its module "memin" is not registered.
class MemInput final : public OvDecodePipe {
 public:
  MemInput();

  void addVideoStream(const AnyDict& params);
  void addAudioStream(const AnyDict& params);
  void setFeed(IAVFeed* feed) { _feed = feed; }

  int init() override { return setError(OV_ERR_FAILED, "Already inited"); }
  int setParam(const char* name, const Any& value) override;
  void getParam(const char* name, Any& value) const override;
  using OvCodec::getParam;
  int open() override;
  int close() override;

  int nrStreams(int typeMask) const override;
  int seekToSample(int64_t sample, int stream) override;
  int seekToFrame(int64_t frame, int stream) override;
  int readFrame(int stream) override;
  int readSamples(int count, int stream) override;
  int nrFrames(int) const override { return _frames; }
  int64_t nrSamples(int) const override { return _samples; }
  OvFrame* getFramePtr(int stream) override;
  OvPcm* getAudioPtr(int) override { return &_pcm; }
  int select(int type, int stream) override;
  int deselect(int type, int stream) override;
  int selected(AnyDict& streams) const override;
  bool isSelected(int type, int stream) const override;

  /// Whether a read of the video stream has met its end since `open`.
  bool videoEnded() const { return _videoEnded; }

 private:
  void _requireOpen(const char* message) const;
  void _requireStream(int type, int stream) const;
  AnyDict _videoParams() const;
  AnyDict _audioParams() const;

  int _samplerate = 0;
  int _channels = 0;
  int _bitsPerSample = 0;
  int _bytesPerSample = 0;
  int _bufferLength = 0;
  int64_t _samples = -1;

  uint32_t _fourcc = 0;
  int _width = 0;
  int _height = 0;
  OvFramerate _framerate;
  double _frameAspect = 0;  ///< 0 while it is not set.
  int _invert = 0;
  int _frames = -1;

  bool _hasVideo = false;
  bool _hasAudio = false;
  bool _videoEnded = false;
  OvFrame _frame;
  OvPcm _pcm;  ///< Its `meta` is the position of its first sample.
  IAVFeed* _feed = nullptr;
};
