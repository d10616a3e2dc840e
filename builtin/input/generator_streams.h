#pragma once

// The streams of the test generator. `open` takes the stream's description and asserts when that is incomplete.

#include <cstdint>
#include <optional>
#include <vector>

#include "builtin/input/test_pattern.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"
#include "core/value/any_dict.h"
#include "core/value/media_time.h"

/// A Framerate, or a Float in frames a second.
std::optional<OvFramerate> generatorRate(const Any& value);
/// A MediaTime, or a Float in seconds.
std::optional<MediaTime> generatorDuration(const Any& value);

struct GeneratorStream {
  AnyDict params;
  bool selected = false;
};

class VideoGenerator : public GeneratorStream {
 public:
  int open(const AnyDict& description, const Any& mode);

  int frames() const { return params.getInt32("frames"); }
  OvFrame* frame() { return &_views.front(); }
  /// Moves on by one frame, without end; the first read after `open` or `seek` keeps the frame that those drew.
  void read();
  void seek(int number);

  void setDuration(const MediaTime& duration);
  void setRate(const OvFramerate& rate);
  void setAspect(double frameAspect);

 private:
  int _makePicture(const AnyDict& description);
  int _makeViews(int count);
  void _publishRate();
  void _publishAspect(double frameAspect);
  void _drawPicture();
  void _drawViews(int number);

  OvFramerate _rate;
  MediaTime _duration;
  bool _grayBars = false;
  std::optional<TestPattern> _pattern;
  OvFrame _picture;
  std::vector<OvFrame> _views;
  int _number = 0;
  bool _justPositioned = false;
};

class AudioGenerator : public GeneratorStream {
 public:
  int open(const AnyDict& description);

  int64_t samples() const { return _total; }
  OvPcm* pcm() { return &_output; }
  /// The number of samples read, or OV_ERR_END_OF_STREAM.
  int read(int count);
  int seek(int64_t position);

  void setDuration(const MediaTime& duration);

 private:
  bool _silent = false;
  OvPcm _loop;  ///< One second.
  OvPcm _output;
  int64_t _total = 0;
  int64_t _position = 0;
};
