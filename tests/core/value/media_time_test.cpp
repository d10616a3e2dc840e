/*
 * Checks MediaTime, a count of ticks together with its timescale: building it from seconds, clock
 * times and frames, and converting it back. Seconds round to the nearest tick while frames are
 * cut, and results beyond 64 bits stop at the limit. Arithmetic and ordering demand equal
 * timescales.
 */
#include "core/value/media_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/support/assertions.h"
#include "tests/support/values.h"

namespace {

TEST(MediaTime, SecondsRoundHalfAwayFromZero) {
  const std::pair<double, long long> cases[] = {{1.5, 1500},   {0.0004, 0},        {0.0005, 1},      {-1.0, -1000},
                                                {-0.0005, -1}, {1e300, LLONG_MAX}, {std::nan(""), 0}};
  for (auto [seconds, ticks] : cases) EXPECT_EQ(MediaTime(seconds, 1000), MediaTime(ticks, 1000)) << seconds;
  EXPECT_EQ(MediaTime(-1, 1).ms(), -1000);
  EXPECT_EQ(MediaTime(2, 3).ms(), 667);
  // The clock time is 3725.5 seconds, or 37255000 ticks. The 999 microseconds would add nine more,
  // but are dropped.
  EXPECT_EQ(MediaTime(OvTime{1, 2, 5, 500, 999}, 10000).ticks(), 37255000);
  EXPECT_EQ(MediaTime(), MediaTime(0, 35280000));
}

TEST(MediaTime, FramesAndPositionsAreExactEvenForLargeTerms) {
  // In the last case frames times the second term of the rate is already about 6e18, so
  // multiplying by the timescale before dividing would overflow 64 bits.
  const struct {
    long long frames;
    OvRatio rate;
    long long timescale, ticks;
  } cases[] = {{1001, {30000, 1001}, 30000, 1001 * 1001},
               {-48000, {48000, 1}, OV_TIMESCALE, -OV_TIMESCALE},
               {3 * 2'000'000'011LL, {2'000'000'011, 1'000'000'007}, OV_TIMESCALE, 3 * 1'000'000'007LL * OV_TIMESCALE}};
  for (const auto& [frames, rate, timescale, ticks] : cases) {
    EXPECT_EQ(MediaTime(frames, rate, timescale), MediaTime(ticks, timescale));
    EXPECT_EQ(MediaTime(ticks, timescale).position(rate), frames);
  }
  // Two frames at 3 per second are 666.67 ticks, cut to 666. Going back gives 1.998, cut to frame
  // 1, so this round trip loses a frame.
  EXPECT_EQ(MediaTime(2, 3, 1000).ticks(), 666);
  EXPECT_EQ(MediaTime(666, 1000).position(3), 1);
  EXPECT_EQ(MediaTime(5, 0, 1000).ticks(), 0);
  EXPECT_EQ(MediaTime(5, 1).position(OvRatio(25, 0)), 0);
  EXPECT_EQ(MediaTime(LLONG_MAX, OvRatio(1, INT_MAX), LLONG_MAX).ticks(), LLONG_MAX);
}

TEST(MediaTime, BreaksDown) {
  EXPECT_EQ(MediaTime(100 * 3600 + 125.5, 1000).time(), (OvTime{100, 2, 5, 500, 0}));
  EXPECT_EQ(MediaTime(1, 30).time(), (OvTime{0, 0, 0, 33, 333}));
  // This is a hair under one second and must not round up to it.
  EXPECT_EQ(MediaTime(LLONG_MAX - 1, LLONG_MAX).time(), (OvTime{0, 0, 0, 999, 999}));
  EXPECT_EQ(MediaTime(61.5, 1000).timecode(OvFramerate::f24p()), OvTimecode(0, 1, 1, 12));
}

TEST(MediaTime, NeverMixesTimescales) {
  const MediaTime half(1, 2), twoQuarters(2, 4), quarter(1, 4);
  EXPECT_EQ(twoQuarters + quarter, MediaTime(3, 4));
  EXPECT_EQ(quarter - twoQuarters, MediaTime(-1, 4));
  EXPECT_LT(quarter, twoQuarters);
  // Equality across timescales simply answers no, while ordering and arithmetic assert.
  EXPECT_NE(half, twoQuarters);
  EXPECT_ASSERTION(void(half < twoQuarters));
  EXPECT_ASSERTION(void(half >= twoQuarters));
  EXPECT_ASSERTION(half + twoQuarters);
  EXPECT_ASSERTION(half - twoQuarters);
  EXPECT_ASSERTION(MediaTime(1, 0), "MediaTime: invalid timescale");
  EXPECT_ASSERTION(MediaTime(1.0, -1), "MediaTime: invalid timescale");
  EXPECT_ASSERTION(MediaTime(1, OvFramerate(), 0), "MediaTime: invalid timescale");
}

}  // namespace
