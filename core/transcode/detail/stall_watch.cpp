/*
 * Judges whether a run is stuck by comparing the time since its last step with a fixed period and
 * with its own slowest step. The mutex lets one thread step while another asks.
 */
#include "core/transcode/detail/stall_watch.h"

#include <algorithm>

#include "core/codec/codec.h"
#include "core/value/timer.h"

void StallWatch::setLimits(double period, double factor) {
  const std::scoped_lock lock(_mutex);
  _period = period;
  _factor = factor;
}

void StallWatch::restart(const OvCodec* closingSink) {
  const std::scoped_lock lock(_mutex);
  _lastStep = OvTimer::time();
  _longestStep = 0;
  _closingSink = closingSink;
  _bytesWritten = 0;
}

void StallWatch::clear() {
  const std::scoped_lock lock(_mutex);
  _lastStep.reset();
  _closingSink = nullptr;
}

void StallWatch::step() {
  const std::scoped_lock lock(_mutex);
  const double now = OvTimer::time();
  _longestStep = std::max(_longestStep, now - _lastStep.value_or(now));
  _lastStep = now;
}

bool StallWatch::isStalled() {
  const std::scoped_lock lock(_mutex);
  const double now = OvTimer::time();
  const double idle = now - _lastStep.value_or(now);
  // Both limits must be passed: with a period of 300, a factor of 20 and a longest step of 30 s,
  // that takes more than 600 s.
  if (_period <= 0 || idle <= _period || idle <= _longestStep * _factor) return false;
  const int64_t bytes = _closingSink ? _closingSink->getParam("bytesWritten").asInt64(0) : 0;
  // While a pipe closes, bytes written since the last look count as a step.
  if (bytes <= _bytesWritten) return true;
  _bytesWritten = bytes;
  _lastStep = now;
  return false;
}
