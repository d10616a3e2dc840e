#pragma once

// Which subtitle is shown at a time, however the subtitles lie: in file order, overlapping, or with wild times.

#include <vector>

#include "core/captions/subtitles.h"
#include "core/value/media_time.h"

class CueIndex {
 public:
  /// Indexes the times as they are now. Subtitles whose times are of other timescales than the first one's are left
  /// to the caller, as `covers` tells.
  explicit CueIndex(const TPtrList<OvSubtitle>& subtitles);

  /// Whether `lowestShown` answers for a time of that timescale.
  bool covers(const MediaTime& time) const { return _uniform && time.scale() == _scale; }
  /// The lowest index of the subtitles that were shown at the time when they were indexed, or -1; in logarithmic time.
  int lowestShown(const MediaTime& time) const;
  /// Whether subtitle `index` still has the times it was indexed with.
  bool isCurrent(int index, const OvSubtitle& subtitle) const {
    return index >= 0 && size_t(index) < _times.size() && _times[index].start == subtitle.start &&
           _times[index].end == subtitle.end;
  }

 private:
  struct Times {
    MediaTime start, end;
  };

  std::vector<Times> _times;
  // Where the subtitles shown change: at each distinct start and end, and just after it.
  std::vector<long long> _bounds;
  std::vector<int> _atBound;     // The lowest index shown at each bound,
  std::vector<int> _afterBound;  // and between it and the next.
  long long _scale = 0;
  bool _uniform = true;
};
