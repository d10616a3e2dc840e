/*
 * Maps each pair index onto two neighbouring slots of a flat vector. Getters insist on an existing
 * pair, while setters pass through `_reach`, which can grow the list by one pair.
 */
#include "core/transcode/in_out_points.h"

#include "core/base/exception.h"

MediaTime InOutPoints::inPoint(int index) const {
  _checkIndex(index);
  return at(2 * index).asMediaTime();
}

MediaTime InOutPoints::outPoint(int index) const {
  _checkIndex(index);
  return at(2 * index + 1).asMediaTime();
}

void InOutPoints::setInPoint(int index, const MediaTime& time) {
  _reach(index);
  set(2 * index, time);
}

void InOutPoints::setOutPoint(int index, const MediaTime& time) {
  _reach(index);
  set(2 * index + 1, time);
}

void InOutPoints::setDuration(int index, const MediaTime& duration) {
  // A pair that is about to be appended starts at 0, so its out-point equals the duration.
  setOutPoint(index, index == count() ? duration : inPoint(index) + duration);
}

void InOutPoints::move(int index, const MediaTime& offset) {
  const MediaTime in = inPoint(index) + offset;
  const MediaTime out = outPoint(index) + offset;
  setInPoint(index, in);
  setOutPoint(index, out);
}

void InOutPoints::_checkIndex(int index) const { OV_ASSERT(index >= 0 && index < count(), "index out of range"); }

void InOutPoints::_reach(int index) {
  // With three stored values count() is 1, so index 1 cuts the list to two values and then appends
  // two.
  if (index != count()) return _checkIndex(index);
  // Drops the half of a pair that a damaged list may end with.
  resize(2 * index);
  *this << MediaTime() << MediaTime();
}
