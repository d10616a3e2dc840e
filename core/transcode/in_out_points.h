#pragma once

#include "core/base/export.h"
#include "core/value/any_vector.h"
#include "core/value/media_time.h"
#include "core/value/record.h"

/// The parts of an input to use, as pairs of times that are stored flat: in, out, in, out.
///
/// An index counts pairs. One out of range raises an assertion, but a setter may name the pair after the last, which
/// it appends with 0 for the time that it does not set. The forms without an index mean the first pair.
class OV_API InOutPoints : public OvRecord<InOutPoints, AnyVector> {
 public:
  InOutPoints() = default;
  InOutPoints(const MediaTime& in, const MediaTime& out) : OvRecord(RecordContents(), AnyVector(in, out)) {}

  int count() const { return size() / 2; }

  MediaTime inPoint(int index = 0) const;
  MediaTime outPoint(int index = 0) const;
  MediaTime duration(int index = 0) const { return outPoint(index) - inPoint(index); }

  void setInPoint(int index, const MediaTime& time);
  void setInPoint(const MediaTime& time) { setInPoint(0, time); }
  void setOutPoint(int index, const MediaTime& time);
  void setOutPoint(const MediaTime& time) { setOutPoint(0, time); }
  /// Moves the out-point.
  void setDuration(int index, const MediaTime& duration);
  void setDuration(const MediaTime& duration) { setDuration(0, duration); }
  /// Adds `offset` to both points.
  void move(int index, const MediaTime& offset);
  void move(const MediaTime& offset) { move(0, offset); }

 protected:
  InOutPoints(RecordContents contents, AnyVector points) : OvRecord(contents, std::move(points)) {}

 private:
  void _checkIndex(int index) const;
  void _reach(int index);
};
