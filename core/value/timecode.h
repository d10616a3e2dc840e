#pragma once

#include <string>

#include "core/base/export.h"
#include "core/value/framerate.h"

/// An SMPTE timecode.
///
/// The conversions count at the rate rounded up. They drop frame numbers when that is 30 or 60 and the drop-frame
/// flag of the rate, not that of the timecode, is set. With `fields` they take the field rate and count fields.
class OV_API OvTimecode {
 public:
  constexpr OvTimecode() = default;
  constexpr OvTimecode(int hours, int minutes, int seconds, int frames, bool df = false, bool field = false)
      : _hours(hours), _minutes(minutes), _seconds(seconds), _frames(frames), _field(field), _df(df) {}
  /// Reads "hours:minutes:seconds:frames"; a ';' for any ':' sets `df`. Any other number of fields gives zero.
  explicit OvTimecode(const char* text);
  /// The timecode of a frame counted from 0. It wraps after 24 hours.
  OvTimecode(int frameNumber, const OvFramerate& rate, bool fields = false);

  int hours() const { return _hours; }
  int minutes() const { return _minutes; }
  int seconds() const { return _seconds; }
  int frames() const { return _frames; }
  /// Whether this is the second field of its frame.
  bool field() const { return _field; }
  bool df() const { return _df; }

  bool operator==(const OvTimecode&) const = default;

  /// The number, counted from 0, of the frame (or with `fields` the field) that has this timecode; within 24 hours
  /// the inverse of the constructor from a frame number.
  int frameNr(const OvFramerate& rate, bool fields = false) const;
  /// The frame number over the display rate; 0.0 when that is 0. `fields` has no effect.
  double seconds(const OvFramerate& rate, bool fields = false) const;

  /// "01:02:03:04", or "01;02;03;04" with `semicolons`, whatever `df` says.
  std::string pprint(bool semicolons) const;
  /// The same into `buffer`, which needs 12 characters for fields of two digits and 48 for any.
  void pprint(char* buffer, bool semicolons) const;
  /// A buffer alone would pass for `semicolons`.
  void pprint(char*) const = delete;

 private:
  int _hours = 0;
  int _minutes = 0;
  int _seconds = 0;
  int _frames = 0;
  bool _field = false;
  bool _df = false;
};
