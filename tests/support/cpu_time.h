#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>

/// The processor time of the calling thread: other work on the machine does not count.
inline std::chrono::nanoseconds threadTime() {
  timespec time;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

/// The least processor time that `work` took on this thread in `runs` runs, so that a busy machine does not decide.
template <class Work>
std::chrono::nanoseconds fastestOf(int runs, Work&& work) {
  auto fastest = std::chrono::nanoseconds::max();
  for (int run = 0; run < runs; ++run) {
    const std::chrono::nanoseconds start = threadTime();
    work();
    fastest = std::min(fastest, threadTime() - start);
  }
  return fastest;
}
