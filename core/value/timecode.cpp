#include "core/value/timecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/detail/arithmetic.h"
#include "core/base/detail/c_locale.h"
#include "core/base/format.h"
#include "core/value/any_vector.h"

namespace {

/// How a timecode counts at some rate.
struct Counting {
  int fps;
  int dropped;  ///< The frame numbers left out at the start of every minute but each tenth.
};

Counting countingAt(const OvFramerate& rate, bool fields) {
  const int fps = truncateTo<int>(std::ceil(rate.rate().ratio())) / (fields ? 2 : 1);
  const bool drops = rate.df() && (fps == 30 || fps == 60);
  return {fps, drops ? fps / 15 : 0};
}

/// How many frame numbers are left out before frame `frame`.
uint64_t droppedBefore(uint64_t frame, Counting counting) {
  if (counting.dropped == 0) return 0;
  const uint64_t fullMinute = 60 * counting.fps;
  const uint64_t shortMinute = fullMinute - counting.dropped;
  const uint64_t tenMinutes = fullMinute + 9 * shortMinute;
  const uint64_t rest = frame % tenMinutes;
  const uint64_t shortMinutesBegun = rest < fullMinute ? 0 : (rest - fullMinute) / shortMinute + 1;
  return (frame / tenMinutes * 9 + shortMinutesBegun) * counting.dropped;
}

}  // namespace

OvTimecode::OvTimecode(const char* text) {
  std::string plain = text ? text : "";
  _df = plain.find(';') != plain.npos;
  std::ranges::replace(plain, ';', ':');
  const AnyVector parts = AnyVector::split(plain, ":");
  if (parts.size() != 4) return;
  _hours = parseInt(parts[0].asString());
  _minutes = parseInt(parts[1].asString());
  _seconds = parseInt(parts[2].asString());
  _frames = parseInt(parts[3].asString());
}

OvTimecode::OvTimecode(int frameNumber, const OvFramerate& rate, bool fields)
    : _field(fields && frameNumber % 2 != 0), _df(rate.df()) {
  const Counting counting = countingAt(rate, fields);
  if (counting.fps <= 0) return;
  const uint32_t frame = fields ? frameNumber / 2 : frameNumber;
  const uint64_t label = frame + droppedBefore(frame, counting);
  const uint64_t seconds = label / counting.fps;
  _frames = static_cast<int>(label % counting.fps);
  _seconds = static_cast<int>(seconds % 60);
  _minutes = static_cast<int>(seconds / 60 % 60);
  _hours = static_cast<int>(seconds / 3600 % 24);
}

int OvTimecode::frameNr(const OvFramerate& rate, bool fields) const {
  const Counting counting = countingAt(rate, fields);
  const Int128 minutes = Int128{_hours} * 60 + _minutes;
  const Int128 frame = (minutes * 60 + _seconds) * counting.fps + _frames - (minutes - minutes / 10) * counting.dropped;
  return saturateTo<int>(fields ? 2 * frame + _field : frame);
}

double OvTimecode::seconds(const OvFramerate& rate, bool) const {
  const double shown = rate.displayRate();
  return shown == 0.0 ? 0.0 : frameNr(rate) / shown;
}

std::string OvTimecode::pprint(bool semicolons) const {
  return ovFormat(semicolons ? "%.2d;%.2d;%.2d;%.2d" : "%.2d:%.2d:%.2d:%.2d", _hours, _minutes, _seconds, _frames);
}

void OvTimecode::pprint(char* buffer, bool semicolons) const {
  const std::string text = pprint(semicolons);
  std::copy_n(text.c_str(), text.size() + 1, buffer);
}
