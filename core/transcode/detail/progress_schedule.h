#pragma once

#include <optional>

#include "core/value/any_dict.h"

class OvTask;

/// Decides after which rounds of a pass the progress is reported, by the transcoder's parameter "progress".
class ProgressSchedule {
 public:
  /// The part of the range from 0 to 1 that a pass covers.
  struct Share {
    double start;
    double size;
  };
  static constexpr Share kOnlyPass{0.0, 1.0};
  static constexpr Share kFirstPass{0.0, 0.5};
  static constexpr Share kSecondPass{0.5, 0.5};

  /// The task's links must be open.
  ProgressSchedule(const AnyDict& request, const OvTask& task, Share share);

  /// The rounds that the task is expected to take: its first video link's frames, or else its length at 24 a second.
  static int totalFrames(const OvTask& task);

  /// The rounds that have ended.
  int rounds() const { return _rounds; }
  /// Counts a round, and gives the progress when a report is due.
  std::optional<double> endRound();

 private:
  double _progressAt(int round) const;

  Share _share;
  int _total;
  int _interval = 0;
  std::optional<double> _period;  // In seconds, in place of the interval.
  int _rounds = 0;
  std::optional<int> _reportedRound;
  double _reportedTime = 0;
};
