/*
 * Checks the packing of a date and time into one integer, the current time in UTC, and the timer
 * with its text formats. The timer tests compare against lower bounds only, so a slow machine does
 * not fail them.
 */
#include "core/value/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/value/timer.h"
#include "tests/support/values.h"

namespace {

TEST(DateTime, PacksIntoANumberThatSortsByTime) {
  // The earlier moment has the larger value in every field but the year, so a wrong order of the
  // fields in the number shows up.
  const OvDateTime last{{31, 12, 2023}, {23, 59, 59, 999, 999}};
  const OvDateTime first{{1, 2, 2024}, {3, 4, 5, 6, 7}};
  EXPECT_EQ(first.toI64(), 2024LL << 46 | 2LL << 42 | 1LL << 37 | 3LL << 32 | 4 << 26 | 5 << 20 | 6 << 10 | 7);
  EXPECT_LT(last.toI64(), first.toI64());
  EXPECT_LT(last.date, first.date);
  EXPECT_LT(first.time, last.time);
  // The year -44 checks that the sign survives the shifts.
  for (const OvDateTime& moment : {last, first, OvDateTime{{1, 1, -44}, {}}}) {
    OvDateTime unpacked;
    unpacked.fromI64(moment.toI64());
    EXPECT_EQ(unpacked, moment);
  }
  EXPECT_EQ(first.pprint(), "2024-02-01 03:04:05:006");
}

TEST(DateTime, NowIsInUtc) {
  // This zone is 11 hours ahead of UTC, so local time taken by mistake would miss the bounds by
  // far.
  setenv("TZ", "FAR-11", 1);
  tzset();
  const auto clock = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  const time_t before = clock();
  const auto [date, time] = OvDateTime::now();
  tm fields{};
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  // The whole time of day goes into the seconds, and timegm carries them over into hours and
  // minutes.
  fields.tm_sec = static_cast<int>(time.toSecDbl());
  EXPECT_GE(timegm(&fields), before);
  EXPECT_LE(timegm(&fields), clock());
}

TEST(Timer, MeasuresSecondsAndRunsOnAfterStop) {
  const double absolute = OvTimer::absoluteTime();
  const double relative = OvTimer::time();
  const OvTimer timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(timer.stop(), 0.02);
  const double elapsed = timer.stop();
  EXPECT_GE(elapsed, 0.02);
  // The clocks count whole milliseconds.
  EXPECT_GE(OvTimer::time() - relative, elapsed - 0.002);
  EXPECT_GE(OvTimer::absoluteTime() - absolute, elapsed - 0.002);
}

TEST(Timer, Strtime) {
  EXPECT_EQ(OvTimer::strtime(3725.5, OV_TIME_HMSM), "1:02:05.500");
  EXPECT_EQ(OvTimer::strtime(3725.5, OV_TIME_MSM), "62:05.500");
  EXPECT_EQ(OvTimer::strtime(3725.5, OV_TIME_SM), "3725.500");
  // Hours do not wrap into days, 100 days being 2400 hours, and 0.9 ms is cut and not rounded up.
  EXPECT_EQ(OvTimer::strtime(100 * 86400 + 0.0009, OV_TIME_HMSM), "2400:00:00.000");
  char text[OV_TIME_TEXT_SIZE] = "as it was";
  // With a format of 0 the buffer is left alone. A text that is too long, as below, is cut to fit.
  EXPECT_STREQ(OvTimer::strtime(text, 1, 0), "as it was");
  EXPECT_EQ(std::string(OvTimer::strtime(text, 1e300, OV_TIME_SM)).size(), sizeof text - 1);
}

}  // namespace
