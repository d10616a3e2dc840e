#pragma once

// One input stream of one segment of the batch decoder, on its way to the format of an output stream.

#include <cstdint>
#include <memory>

#include "core/codec/audio_filter.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/video_filter.h"
#include "core/transcode/input_stream.h"
#include "core/transcode/job_description.h"

class OvFrame;
class OvPcm;

class SegmentStream {
 public:
  const OvIStream& input() const { return _input; }
  /// From the in- to the out-point, as `prepare` found it.
  const MediaTime& duration() const { return _duration; }
  /// The frames or samples given since `prepare`.
  int64_t delivered() const { return _delivered; }
  /// False while `prepare` would change nothing.
  bool isUsed() const { return _used; }

  /// Segments that are cut from one file read the same stream of one decoder, and must know who has moved it last.
  void sharePositionWith(const SegmentStream& other) { _lastReader = other._lastReader; }
  void forgetPosition() { *_lastReader = nullptr; }

 protected:
  explicit SegmentStream(const OvIStream& input) : _input(input) {}

  /// Starts over, with `length` frames or samples to give from the time `start` on.
  void _reset(const MediaTime& start, int64_t length);
  /// Unless the decoder is there already, takes it to `consumed` frames or samples after the start.
  int _position(int64_t consumed);

  OvIStream _input;
  int64_t _length = 0;
  int64_t _delivered = 0;
  bool _ended = false;
  bool _used = false;

 private:
  MediaTime _start;
  MediaTime _duration;
  std::shared_ptr<const SegmentStream*> _lastReader = std::make_shared<const SegmentStream*>();
};

class SegmentVideo : public SegmentStream {
 public:
  explicit SegmentVideo(const OvIStream& input) : SegmentStream(input) {}

  /// The frames between the in- and the out-point, at the rate of `output`.
  int64_t length(const VideoJobDescription& output) const;

  /// Builds the pipe anew. Returns the reason when that fails, else null.
  const char* prepare(const VideoJobDescription& output);
  int position();
  /// The frame is lent until the next call of any member. OV_ERR_END_OF_STREAM after the last one.
  int read(OvFrame*& frame);
  /// Whether the last read failed because the pipe gave a frame that the output cannot take, or none.
  bool filterFailed() const { return _filterFailed; }
  /// Lets the filters finish their work and free their frames.
  int finish();

  OvVProcessPipe* pipe() const { return _pipe.get(); }
  void dropPipe() { _pipe.reset(); }

 private:
  int _readInput(OvFrame*& frame);
  int _readThroughPipe(OvFrame*& frame);

  CodecPtr<OvVProcessPipe> _pipe;
  int64_t _consumed = 0;
  bool _lendsPipeFrame = false;
  bool _filterFailed = false;
  // The frames that the pipe is to give, as the output declares them; 0 for what it leaves open.
  uint32_t _outFourCC = 0;
  int _outWidth = 0;
  int _outHeight = 0;
};

class SegmentAudio : public SegmentStream {
 public:
  explicit SegmentAudio(const OvIStream& input) : SegmentStream(input) {}

  /// The samples between the in- and the out-point, at the rate of `output`.
  int64_t length(const AudioJobDescription& output) const;
  int64_t remaining() const { return _length - _delivered; }

  /// Builds the pipe anew. Returns the reason when that fails, else null.
  const char* prepare(const AudioJobDescription& output);
  int position();
  /// Appends exactly `count` samples, which are silent after the end of the input and, if `stopsAtOutPoint`, after the
  /// out-point. Returns how many are silent for these reasons, or a failure.
  int read(int count, bool stopsAtOutPoint, OvPcm& out);

  OvAProcessPipe* pipe() const { return _pipe.get(); }
  void dropPipe() { _pipe.reset(); }

 private:
  int _readInput(int count, OvPcm& out);
  int _readThroughPipe(int count, OvPcm& out);

  CodecPtr<OvAProcessPipe> _pipe;
};
