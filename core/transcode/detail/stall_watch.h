#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

class OvCodec;

/// Times the steps of a run, so that another thread can ask whether it is stuck.
class StallWatch {
 public:
  /// A step is overdue after `period` seconds and `factor` times the longest step so far; never with a period of 0.
  void setLimits(double period, double factor);

  /// Given the sink of a pipe that is about to close, which must live until `clear`, its writes count as steps.
  void restart(const OvCodec* closingSink = nullptr);
  /// Nothing is overdue until the next `restart`.
  void clear();
  void step();

  bool isStalled();

 private:
  std::mutex _mutex;
  double _period = 0;
  double _factor = 0;
  std::optional<double> _lastStep;
  double _longestStep = 0;
  const OvCodec* _closingSink = nullptr;
  int64_t _bytesWritten = 0;
};
