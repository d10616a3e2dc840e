/*
 * Sweeps once over all starts and ends in order of time, keeping the set of subtitles shown, and
 * records its lowest index at and just after each bound. A lookup is then a binary search in those
 * records instead of a scan of the subtitles.
 */
#include "core/captions/detail/cue_index.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kNone = -1;

int lowestOf(const std::set<int>& shown) { return shown.empty() ? kNone : *shown.begin(); }

}  // namespace

CueIndex::CueIndex(const TPtrList<OvSubtitle>& subtitles) {
  struct Change {
    long long at;
    bool ends;  // After the subtitle's last instant, which the end is.
    int index;
  };
  std::vector<Change> changes;
  for (int index = 0; index < subtitles.size(); ++index) {
    const OvSubtitle& subtitle = *subtitles.at(index);
    // Recorded for subtitles that are not shown as well, so that positions match the indices
    // `isCurrent` is given.
    _times.push_back({subtitle.start, subtitle.end});
    if (index == 0) _scale = subtitle.start.scale();
    if (subtitle.start.scale() != _scale || subtitle.end.scale() != _scale) _uniform = false;
    // One that ends before it starts is never shown.
    if (subtitle.end.ticks() < subtitle.start.ticks()) continue;
    changes.push_back({subtitle.start.ticks(), false, index});
    changes.push_back({subtitle.end.ticks(), true, index});
  }
  // Ticks of different timescales cannot be ordered, so the bounds stay empty.
  if (!_uniform) return;
  std::ranges::sort(changes, [](const Change& a, const Change& b) { return a.at < b.at; });

  std::set<int> shown;
  // Starts go in before the record at the bound and ends come out after it, so a subtitle is still
  // shown at its end. With 0 from 10 to 20 and 1 from 20 to 30, the bounds 10, 20, 30 get 0, 0, 1
  // at them and 0, 1, -1 after them.
  for (auto change = changes.begin(); change != changes.end();) {
    const long long bound = change->at;
    const auto last = std::find_if(change, changes.end(), [bound](const Change& c) { return c.at != bound; });
    for (auto start = change; start != last; ++start) {
      if (!start->ends) shown.insert(start->index);
    }
    _bounds.push_back(bound);
    _atBound.push_back(lowestOf(shown));
    for (auto end = change; end != last; ++end) {
      if (end->ends) shown.erase(end->index);
    }
    _afterBound.push_back(lowestOf(shown));
    change = last;
  }
}

// Meaningful for times that `covers` accepts, as bare ticks are compared.
int CueIndex::lowestShown(const MediaTime& time) const {
  const auto after = std::ranges::upper_bound(_bounds, time.ticks());
  if (after == _bounds.begin()) return kNone;
  // The last bound not later than the time. In the example above, 25 falls after bound 20 and
  // gives 1, while 20 itself gives 0.
  const size_t bound = size_t(after - _bounds.begin()) - 1;
  return _bounds[bound] == time.ticks() ? _atBound[bound] : _afterBound[bound];
}
