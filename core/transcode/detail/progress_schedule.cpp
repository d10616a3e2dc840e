/*
 * Turns the ended rounds of a pass into progress values that are due only now and then. The
 * constructor reduces the request to a period in seconds or an interval in rounds, and endRound
 * measures from the last report by whichever was set. The result is scaled into the pass's share
 * of the whole.
 */
#include "core/transcode/detail/progress_schedule.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "core/base/detail/arithmetic.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/task.h"
#include "core/value/timer.h"

namespace {

double outputRate(const OvEncodePipe& pipe) {
  const Any rate = pipe.nrVideoStreams() > 0 ? pipe.getParam("video0/framerate") : Any(OvFramerate::f24p());
  return rate.asFramerate().rate();
}

}  // namespace

ProgressSchedule::ProgressSchedule(const AnyDict& request, const OvTask& task, Share share)
    : _share(share), _total(totalFrames(task)) {
  const std::string_view kind = request.empty() ? "" : request.getKey(0);
  const Any& value = request.getVal(0);
  if (kind == "absoluteTime") {
    _period = value.asDouble();
  } else if (kind == "frames") {
    _interval = value.asInt32();
  } else if (kind == "time") {
    // Seconds become the nearest number of rounds: 2 s at 25 frames a second gives 50.5, cut to
    // 50.
    _interval = truncateTo<int>(value.asDouble() * outputRate(*task.encoder()) + 0.5);
  } else if (kind == "each") {
    _interval = 1;
  } else if (kind == "off") {
    _interval = INT_MAX;
  } else {
    // With 250 rounds, per cent gives an interval of 2. Below 100 rounds it is 0, which makes
    // every round due.
    _interval = _total / (kind == "promile" ? 1000 : 100);
  }
}

int ProgressSchedule::totalFrames(const OvTask& task) {
  const TransLink* video = task.getLink(OV_STREAM_VIDEO, 0);
  if (video && video->totalOutFrames() != 0) return video->totalOutFrames();
  long long longest = 0;
  for (const TransLink* link : task.links()) {
    longest = std::max(longest, (link->outPoint() - link->inPoint()).position(OvFramerate::f24p()));
  }
  return saturateTo<int>(longest);
}

std::optional<double> ProgressSchedule::endRound() {
  const int round = _rounds;
  if (_rounds < INT_MAX) ++_rounds;
  if (_period) {
    const double now = OvTimer::absoluteTime();
    if (now - _reportedTime < *_period) return std::nullopt;
    _reportedTime = now;
    return _progressAt(_rounds);
  }
  if (_reportedRound && round - *_reportedRound < _interval) return std::nullopt;
  _reportedRound = round;
  return _total == 0 ? 0.0 : _progressAt(round);
}

double ProgressSchedule::_progressAt(int round) const {
  // Round 50 of 200 in the second pass gives 50 / 200 * 0.5 + 0.5 = 0.625.
  return static_cast<double>(round) / std::max(_total, 1) * _share.size + _share.start;
}
