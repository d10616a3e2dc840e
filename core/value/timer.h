#pragma once

#include <chrono>
#include <string>

#include "core/base/export.h"

// The formats of OvTimer::strtime: the character constants 'sm', 'msm' and 'hmsm'.

inline constexpr unsigned OV_TIME_SM = 0x736D;        ///< "3725.500"
inline constexpr unsigned OV_TIME_MSM = 0x6D736D;     ///< "62:05.500"
inline constexpr unsigned OV_TIME_HMSM = 0x686D736D;  ///< "1:02:05.500"

/// The most that OvTimer::strtime writes, with the terminator.
inline constexpr int OV_TIME_TEXT_SIZE = 32;

/// A stopwatch, started when it is made, and the library's clock. Neither follows changes of the system time.
class OV_API OvTimer {
 public:
  void start() { _start = Clock::now(); }
  /// The seconds since the start. The watch runs on.
  double stop() const { return std::chrono::duration<double>(Clock::now() - _start).count(); }

  /// Seconds since some fixed moment, in whole milliseconds.
  static double absoluteTime();
  /// Seconds since the first call in this process, in whole milliseconds.
  static double time();

  /// Writes `seconds` in one of the OV_TIME formats and returns `buffer`; any other format leaves it unchanged.
  static char* strtime(char* buffer, double seconds, unsigned format);
  static std::string strtime(double seconds, unsigned format);

 private:
  using Clock = std::chrono::steady_clock;

  Clock::time_point _start = Clock::now();
};
