/*
 * Converts a tick count to and from seconds, frames and clock fields. Frame conversions stay in
 * integers and widen to 128 bits before multiplying, so that large counts do not overflow on the
 * way. The constructors here end in the integral one, which checks the timescale.
 */
#include "core/value/media_time.h"

#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"

long long MediaTime::_checked(long long timescale) {
  OV_ASSERT(timescale >= 1, "MediaTime: invalid timescale");
  return timescale;
}

MediaTime::MediaTime(double seconds, long long timescale)
    : MediaTime(roundTo<long long>(seconds * static_cast<double>(timescale)), timescale) {}

// Frame 1 at 30000/1001 and OV_TIMESCALE is 1001 * 35280000 / 30000 = 1177176 ticks, with no
// remainder lost.
MediaTime::MediaTime(long long frames, const OvRatio& rate, long long timescale)
    : MediaTime(mulDiv(Int128{frames} * rate.den, timescale, rate.num), timescale) {}

long long MediaTime::ms() const { return roundTo<long long>(seconds() * 1000); }

long long MediaTime::position(const OvRatio& rate) const {
  return mulDiv(_ticks, rate.num, Int128{rate.den} * _timescale);
}

// Division truncates toward zero, so a negative time has its sign in every nonzero field: -1.5 s
// gives -1 second and -500 milliseconds.
OvTime MediaTime::time() const {
  const long long seconds = _ticks / _timescale;
  const int microseconds = static_cast<int>(mulDiv(_ticks % _timescale, 1000000, _timescale));
  return {.hours = saturateTo<int>(seconds / 3600),
          .minutes = static_cast<int>(seconds / 60 % 60),
          .seconds = static_cast<int>(seconds % 60),
          .milliseconds = microseconds / 1000,
          .microseconds = microseconds % 1000};
}

OvTimecode MediaTime::timecode(const OvFramerate& rate) const { return {saturateTo<int>(position(rate)), rate}; }

std::strong_ordering MediaTime::operator<=>(const MediaTime& other) const {
  OV_ASSERT(_timescale == other._timescale);
  return _ticks <=> other._ticks;
}

MediaTime operator+(const MediaTime& a, const MediaTime& b) {
  OV_ASSERT(a.scale() == b.scale());
  return {saturateTo<long long>(Int128{a.ticks()} + b.ticks()), a.scale()};
}

MediaTime operator-(const MediaTime& a, const MediaTime& b) {
  OV_ASSERT(a.scale() == b.scale());
  return {saturateTo<long long>(Int128{a.ticks()} - b.ticks()), a.scale()};
}
