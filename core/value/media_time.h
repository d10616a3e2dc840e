#pragma once

#include <compare>
#include <concepts>

#include "core/base/export.h"
#include "core/value/date_time.h"
#include "core/value/framerate.h"
#include "core/value/ratio.h"
#include "core/value/timecode.h"

/// The ticks per second of the library's own times.
inline constexpr long long OV_TIMESCALE = 35280000;

/// An exact time: a count of ticks, `timescale` of which make a second.
///
/// Timescales are never mixed: times of different timescales are unequal, and ordering, adding or subtracting them
/// raises an assertion, as does a timescale below 1. A result beyond 64 bits becomes the nearest that fits.
class OV_API MediaTime {
 public:
  /// Zero, at OV_TIMESCALE.
  constexpr MediaTime() = default;
  /// An integer counts ticks.
  template <std::integral Ticks>
  MediaTime(Ticks ticks, long long timescale) : _timescale(_checked(timescale)), _ticks(ticks) {}
  /// A real number counts seconds, and is rounded to the nearest tick.
  MediaTime(double seconds, long long timescale);
  /// The microseconds are ignored.
  MediaTime(const OvTime& time, long long timescale) : MediaTime(time.toSecDbl(), timescale) {}

  /// The start of a frame or sample counted from 0, truncated to a tick; zero at a rate of 0.
  MediaTime(long long frames, const OvRatio& rate, long long timescale);
  MediaTime(long long frames, const OvFramerate& rate, long long timescale)
      : MediaTime(frames, rate.rate(), timescale) {}
  MediaTime(long long frames, int fps, long long timescale) : MediaTime(frames, OvRatio(fps), timescale) {}
  /// 29.97 would become 29: pass an OvFramerate.
  template <std::floating_point Real>
  MediaTime(long long, Real, long long) = delete;

  long long ticks() const { return _ticks; }
  long long scale() const { return _timescale; }
  double seconds() const { return static_cast<double>(_ticks) / static_cast<double>(_timescale); }
  double toDouble() const { return seconds(); }
  /// Rounded to the nearest millisecond.
  long long ms() const;

  /// The frame or sample at this time, truncated toward zero; 0 for a zero denominator.
  long long position(const OvRatio& rate) const;
  long long position(const OvFramerate& rate) const { return position(rate.rate()); }
  long long position(int fps) const { return position(OvRatio(fps)); }
  template <std::floating_point Real>
  long long position(Real) const = delete;

  /// The hours do not wrap.
  OvTime time() const;
  OvTimecode timecode(const OvFramerate& rate) const;

  bool operator==(const MediaTime&) const = default;
  std::strong_ordering operator<=>(const MediaTime& other) const;

 private:
  static long long _checked(long long timescale);

  long long _timescale = OV_TIMESCALE;
  long long _ticks = 0;
};

OV_API MediaTime operator+(const MediaTime& a, const MediaTime& b);
OV_API MediaTime operator-(const MediaTime& a, const MediaTime& b);
