/*
 * Converts frame numbers to timecodes and back, with and without dropped numbers, and parses and
 * prints the text form. One test follows a clock frame by frame for over an hour; the others pin
 * single cases such as a full day, fields and a rate of zero.
 */
#include "core/value/timecode.h"

#include <gtest/gtest.h>

#include "tests/support/values.h"

namespace {

OvFramerate dropFrame(double rate) { return OvFramerate(rate, OV_PROGRESSIVE, true); }

TEST(Timecode, CountsLikeAClockThatSkipsNumbersEachMinuteButTheTenth) {
  const struct {
    OvFramerate rate;
    int fps, skipped;
  } cases[] = {{dropFrame(29.97), 30, 2},
               {dropFrame(59.94), 60, 4},
               {dropFrame(23.976), 24, 0},
               {OvFramerate::f29p(), 30, 0},
               {OvFramerate::f50i(), 25, 0}};
  for (const auto& [rate, fps, skipped] : cases) {
    int frame = 0;
    // At 29.97 the first skip makes frame 1800 read 00:01:00;02, while frame 17982, at ten
    // minutes, has number 0 again.
    for (int second = 0; second < 62 * 60; ++second) {
      const bool skips = second % 60 == 0 && second % 600 != 0;
      for (int number = skips ? skipped : 0; number < fps; ++number, ++frame) {
        const OvTimecode expected(second / 3600, second / 60 % 60, second % 60, number, rate.df());
        ASSERT_EQ(OvTimecode(frame, rate), expected) << frame << " at " << fps;
        ASSERT_EQ(expected.frameNr(rate), frame) << fps;
      }
    }
  }
}

TEST(Timecode, WrapsAfterADayInOneDirectionOnly) {
  EXPECT_EQ(OvTimecode(25 * 86400 + 1, OvFramerate::f25p()), OvTimecode(0, 0, 0, 1));
  EXPECT_EQ(OvTimecode(24, 0, 0, 1).frameNr(OvFramerate::f25p()), 25 * 86400 + 1);
}

TEST(Timecode, FollowsTheFlagOfTheRateNotItsOwn) {
  // Minute one starts at 60 * 30 = 1800, so number 2 is frame 1802. Where 0 and 1 are skipped,
  // number 2 is the first of the minute, frame 1800.
  EXPECT_EQ(OvTimecode("00:01:00;02").frameNr(OvFramerate::f29p()), 1802);
  EXPECT_EQ(OvTimecode("00:01:00:02").frameNr(dropFrame(29.97)), 1800);
}

TEST(Timecode, FieldsHalveTheRateAndTheNumber) {
  // Field 3601 is the second field of frame 1800 at half the rate.
  const OvTimecode timecode(2 * 1800 + 1, dropFrame(59.94), true);
  EXPECT_EQ(timecode, OvTimecode(0, 1, 0, 2, true, true));
  EXPECT_EQ(timecode.frameNr(dropFrame(59.94), true), 2 * 1800 + 1);
}

TEST(Timecode, SecondsUseTheDisplayRate) {
  // 10 seconds at 24 are 240 frames, which the pulldown shows at 30 per second.
  EXPECT_EQ(OvTimecode(0, 0, 10, 0).seconds(OvFramerate(24, OV_PROGRESSIVE, false, OV_PULLDOWN_TELECINE_1)), 8.0);
}

TEST(Timecode, ARateOfZeroGivesZero) {
  const OvFramerate zero(OvRatio(0, 1));
  EXPECT_EQ(OvTimecode(100, zero), OvTimecode());
  // Halved for fields, a rate of 1 leaves no whole frame per second.
  EXPECT_EQ(OvTimecode(100, OvFramerate(1), true), OvTimecode());
  EXPECT_EQ(OvTimecode(0, 0, 10, 5).seconds(zero), 0.0);
}

TEST(Timecode, Text) {
  EXPECT_EQ(OvTimecode("01:02:03;04"), OvTimecode(1, 2, 3, 4, true));
  // A part without leading digits counts as 0. Three or five parts give zeros, but a semicolon
  // still sets the drop flag.
  EXPECT_EQ(OvTimecode("09::x:12th"), OvTimecode(9, 0, 0, 12));
  EXPECT_EQ(OvTimecode("1:2:3"), OvTimecode());
  EXPECT_EQ(OvTimecode("1;2:3:4:5"), OvTimecode(0, 0, 0, 0, true));

  char text[12];
  OvTimecode(1, 2, 3, 4).pprint(text, true);
  EXPECT_STREQ(text, "01;02;03;04");
  EXPECT_EQ(OvTimecode(1, 2, 3, 119, true).pprint(false), "01:02:03:119");
}

}  // namespace
