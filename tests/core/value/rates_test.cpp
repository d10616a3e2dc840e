/*
 * Checks the rate types: OvRatio with its overflow-proof arithmetic, OvFramerate and OvBitrate.
 * Most tests run a table of cases through one method. Ratios compare term by term, frame rates are
 * reduced on construction and compare with a tolerance plus their flags, and bit rates compare
 * only the members that their type uses. The descriptions are pinned to the character, including
 * the padding.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "core/base/status.h"
#include "tests/support/values.h"

namespace {

TEST(Ratio, ReducesOnlyPositiveTerms) {
  const std::pair<OvRatio, OvRatio> cases[] = {{{48000, 2000}, {24, 1}}, {{-2, 4}, {-2, 4}}, {{0, 5}, {0, 5}}};
  for (auto [ratio, reduced] : cases) {
    ratio.reduce();
    EXPECT_EQ(ratio, reduced);
  }
  EXPECT_NE(OvRatio(2, 4), OvRatio(1, 2));
  EXPECT_EQ(OvRatio(1, 0).ratio(), 0.0);

  // LLONG_MIN has no positive counterpart in 64 bits, so a divisor search that simply negated it
  // would overflow. Dividing by 1LL << 40 leaves -(1LL << 23) and 3.
  long long a = LLONG_MIN, b = 3LL << 40;
  EXPECT_EQ(OvRatio::gcd64(a, b), 1LL << 40);
  EXPECT_EQ(OvRatio::gcd64(0, b), 0);
  OvRatio::reduce64(a, b);
  EXPECT_EQ(a, -(1LL << 23));
  EXPECT_EQ(b, 3);
}

TEST(Ratio, MultiplyingDoesNotOverflow) {
  // The value is multiplied by the first ratio and divided by the second: 100 * 25 * 1001 / 30000
  // is 83.4, cut towards zero for either sign.
  EXPECT_EQ(OvRatio::multyplyByRatio(100, {25, 1}, {30000, 1001}), 83);
  EXPECT_EQ(OvRatio::multyplyByRatio(-100, {25, 1}, {30000, 1001}), -83);
  // The plain product of these terms does not fit 64 bits, although the result, four times the
  // value, does.
  EXPECT_EQ(OvRatio::multyplyByRatio(1LL << 40, {2'000'000'000, 1'000'000'000}, {500'000'000, 1'000'000'000}),
            1LL << 42);
  EXPECT_EQ(OvRatio::multyplyByRatio(100, {25, 1}, {0, 1}), 0);
  EXPECT_EQ(OvRatio::multyplyByRatio(100, {0, 0}, {0, 0}), 100);
}

TEST(Ratio, FromDouble) {
  // Values near the NTSC rates map to their 1001 fractions, but 23.98 is not near enough to
  // 24000/1001 and stays 1199/50.
  const std::pair<double, OvRatio> cases[] = {{29.97, {30000, 1001}}, {23.976, {24000, 1001}}, {59.94, {60000, 1001}},
                                              {25, {25, 1}},          {12.5, {25, 2}},         {23.98, {1199, 50}}};
  OvRatio ratio;
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(ratio.fromDouble(value, 10000), OV_OK);
    EXPECT_EQ(ratio, expected);
  }
  // Found only at the second attempt, which rounds to three decimals.
  EXPECT_EQ(ratio.fromDouble(0.2504, 10), OV_OK);
  // 0.2504 rounds to 0.250, which is 1/4.
  EXPECT_EQ(ratio, OvRatio(1, 4));
  for (double value : {0.123, 1e300, std::nan("")}) {
    EXPECT_EQ(ratio.fromDouble(value, 10), OV_ERR_FAILED);
    // A failure overwrites the ratio with -1/-1, so the result of the previous call does not
    // survive.
    EXPECT_EQ(ratio, OvRatio(-1, -1));
  }
}

TEST(Framerate, IsStoredReducedAndComparedWithATolerance) {
  EXPECT_EQ(OvFramerate(OvRatio(48000, 2000)).rate(), OvRatio(24, 1));
  // 30000/1001 is about 29.97003, so 29.97 falls within the tolerance and 29.96 does not.
  EXPECT_EQ(OvFramerate(OvRatio(2997, 100)), OvFramerate::f29p());
  EXPECT_NE(OvFramerate(OvRatio(2996, 100)), OvFramerate::f29p());
  EXPECT_NE(OvFramerate(29.97, OV_PROGRESSIVE, true), OvFramerate::f29p());

  OvFramerate rate(25, OV_TOP_FIELD_FIRST, true, OV_PULLDOWN_DOUBLE);
  // setRate changes the rate alone: the drop-frame flag and the pulldown stay, and the doubling
  // turns 12.5 into a display rate of 25.
  rate.setRate(12.5);
  rate.reverseDominance();
  EXPECT_EQ(rate, OvFramerate(OvRatio(25, 2), OV_BOTTOM_FIELD_FIRST, true, OV_PULLDOWN_DOUBLE));
  EXPECT_EQ(rate.displayRate(), OvRatio(25, 1));
  rate.setAll(23.976, OV_PROGRESSIVE, false, OV_PULLDOWN_TELECINE_2);
  // Progressive video has no field order to reverse, so the rate is still recognised as 23.98p.
  rate.reverseDominance();
  EXPECT_TRUE(rate.is23p());
  // Telecine shows 5 frames for every 4: 24000/1001 becomes 30000/1001.
  EXPECT_EQ(rate.displayRate(), OvRatio(30000, 1001));
}

TEST(Framerate, EachStandardRateIsRecognisedByItsOwnTestAlone) {
  using F = OvFramerate;
  const struct {
    void (F::*set)();
    bool (F::*is)() const;
    const char* text;
    bool pal;
  } standards[] = {{&F::set23p, &F::is23p, "23.98p", false}, {&F::set24p, &F::is24p, "24p", false},
                   {&F::set25p, &F::is25p, "25p", true},     {&F::set29p, &F::is29p, "29.97p", false},
                   {&F::set30p, &F::is30p, "30p", false},    {&F::set50p, &F::is50p, "50p", true},
                   {&F::set59p, &F::is59p, "59.94p", false}, {&F::set60p, &F::is60p, "60p", false},
                   {&F::set50i, &F::is50i, "50i", true},     {&F::set59i, &F::is59i, "59.94i", false},
                   {&F::set60i, &F::is60i, "60i", false}};
  for (const auto& standard : standards) {
    // The rate starts with an odd value, a field order, drop frame and a pulldown, so a setter
    // that forgot to reset one of them would show in the description or fail its own test.
    F rate(1, OV_BOTTOM_FIELD_FIRST, true, OV_PULLDOWN_ADVANCED);
    (rate.*standard.set)();
    EXPECT_EQ(rate.desc(true, true), standard.text);
    EXPECT_EQ(rate.isPAL(), standard.pal) << standard.text;
    // Comparing addresses picks out the row under test: its own predicate must hold and the other
    // ten must not.
    for (const auto& other : standards) EXPECT_EQ((rate.*other.is)(), &other == &standard) << standard.text;
  }
}

TEST(Framerate, Desc) {
  // Interlaced rates are shown in fields, so 29.97 reads "59.94i". After the arrow stands the rate
  // with pulldown: telecine multiplies the shown figure by 5/2, as in 48 to 120, and doubling by
  // 2.
  const std::pair<OvFramerate, const char*> cases[] = {
      {OvFramerate(12.5), "12.5p"},
      {OvFramerate(7.5), "7.5p"},
      {OvFramerate(OvRatio(7500, 1001)), " 7.49p"},
      {OvFramerate(OvRatio(4000, 1001)), "3.996p"},
      {OvFramerate(OvRatio(5000, 1001)), "4.995p"},
      {OvFramerate(29.97, OV_BOTTOM_FIELD_FIRST, true), "59.94i DF"},
      {OvFramerate(23.976, OV_PROGRESSIVE, false, OV_PULLDOWN_TELECINE_1), "23.98p -> 59.94i PD"},
      {OvFramerate(23.976, OV_PROGRESSIVE, true, OV_PULLDOWN_ADVANCED), "23.98p DF -> 59.94i PD(A)"},
      {OvFramerate(23.976, OV_PROGRESSIVE, false, OV_PULLDOWN_DOUBLE), "23.98p -> 47.95p PD"},
      {OvFramerate(24, OV_TOP_FIELD_FIRST, false, OV_PULLDOWN_TELECINE_2), "48i -> 120i PD"}};
  for (const auto& [rate, text] : cases) EXPECT_EQ(rate.desc(true, true), text);
  // With both flags off, neither the drop-frame mark nor the pulldown part appears.
  EXPECT_EQ(OvFramerate(23.976, OV_PROGRESSIVE, true, OV_PULLDOWN_ADVANCED).desc(false, false), "23.98p");
}

TEST(Framerate, FindInVector) {
  const auto film = [](int pulldown) { return OvFramerate(23.976, OV_PROGRESSIVE, false, pulldown); };
  // The first element is a bare double and not a frame rate, so a search for 25p passes over it
  // and finds index 4.
  const AnyVector list(25.0, OvFramerate(29.97, OV_BOTTOM_FIELD_FIRST, true), film(OV_PULLDOWN_ADVANCED),
                       film(OV_PULLDOWN_TELECINE_1), OvFramerate(25, OV_PROGRESSIVE, true));
  // Without exact, the two telecine variants stand in for each other, so TELECINE_2 finds the
  // TELECINE_1 entry at 3 but not the advanced one at 2. checkDf separates the 59.94i rates by
  // their drop-frame flag, yet 25p is found even though the flags differ.
  const struct {
    OvFramerate rate;
    bool exact, checkDf;
    int index;
  } cases[] = {{OvFramerate::f59i(), false, false, 1},
               {OvFramerate::f59i(), true, false, -1},
               {OvFramerate::f59i(), false, true, -1},
               {OvFramerate::f29p(), false, false, -1},
               {film(OV_PULLDOWN_TELECINE_2), false, true, 3},
               {film(OV_PULLDOWN_TELECINE_2), true, true, -1},
               {film(OV_PULLDOWN_ADVANCED), false, true, 2},
               {film(OV_PULLDOWN_NONE), false, true, -1},
               {OvFramerate::f25p(), true, true, 4}};
  for (const auto& [rate, exact, checkDf, index] : cases) {
    EXPECT_EQ(rate.findInVector(list, exact, checkDf), index) << testing::PrintToString(rate) << exact << checkDf;
  }
}

TEST(Bitrate, EachTypeComparesItsOwnMembers) {
  // Each flag tells whether a difference in that member alone makes two bit rates of the type
  // unequal. A constant bit rate, for instance, looks at its target and ignores leftover limits.
  const struct {
    int type;
    bool target, min, max, mode;
  } cases[] = {{OV_BITRATE_CBR, true, false, false, false},
               {OV_BITRATE_VBR, false, true, true, true},
               {OV_BITRATE_CQT, false, false, false, true},
               {OV_BITRATE_CQT_STRICT, false, false, false, true},
               {OV_BITRATE_CONSTANT_QUALITY, false, true, true, true}};
  for (const auto& [type, target, min, max, mode] : cases) {
    const OvBitrate zero(type, 0);
    EXPECT_EQ(zero != OvBitrate(type, 1, 0, 0, 0), target) << type;
    EXPECT_EQ(zero != OvBitrate(type, 0, 1, 0, 0), min) << type;
    EXPECT_EQ(zero != OvBitrate(type, 0, 0, 1, 0), max) << type;
    EXPECT_EQ(zero != OvBitrate(type, 0, 0, 0, 1), mode) << type;
    EXPECT_NE(zero, OvBitrate(type + 1, 0));
  }
}

TEST(Bitrate, Desc) {
  // Kilobits are cut and not rounded: 128999 gives 128.
  EXPECT_EQ(OvBitrate(OV_BITRATE_CBR, 128999).desc(), "CBR, 128kbps");
  EXPECT_EQ(OvBitrate(OV_BITRATE_VBR, 4000000, 0, 8000000).desc(), "VBR, 4000kbps (max 8000kbps)");
  // The mode overrides the stored maximum, so 8000000 is not shown.
  EXPECT_EQ(OvBitrate(OV_BITRATE_VBR, 4000000, 0, 8000000, OV_BITRATE_MODE_NO_MAX).desc(), "VBR, 4000kbps (max N/A)");
  EXPECT_EQ(OvBitrate(7, 0).desc(), "Beats me");
}

}  // namespace
