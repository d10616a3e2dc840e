/*
 * Checks the search for a fraction near a floating-point value and the filling of a buffer with
 * random bytes.
 */
#include "core/base/num.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <tuple>

namespace {

TEST(Num, RatioTakesTheFirstDenominatorThatFits) {
  // The first denominator whose product with the value lies within 0.001 of an integer wins: 100 *
  // 30000 / 1001 is 2997.003, but 367 gives 10999.000999. The limit is exclusive, so 0.5 fails at
  // 2, and a failure sets both results to -1.
  const struct {
    double value;
    int maxDen, num, den;
  } cases[] = {
      {0.5, 10000, 1, 2}, {-1.25, 10000, -5, 4}, {29.97, 10000, 2997, 100}, {30000.0 / 1001, 10000, 10999, 367},
      {0.5, 2, -1, -1},   {3.0, 1, -1, -1},      {1e30, 10000, -1, -1},     {NAN, 10000, -1, -1},
  };
  for (const auto& expected : cases) {
    int num = 0, den = 0;
    EXPECT_EQ(OvNum::ratio(expected.value, num, den, expected.maxDen, 0.001), expected.den > 0 ? 0 : -1);
    EXPECT_EQ(std::tie(num, den), std::tie(expected.num, expected.den)) << expected.value;
  }
}

TEST(Num, RandomBytesDifferAndStayInTheirBuffer) {
  std::array<unsigned char, 20> first{}, second{};
  // The twentieth byte is not offered, so it must keep its zero.
  OvNum::randBytes(first.data(), 19);
  OvNum::randBytes(second.data(), 19);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.back() | second.back(), 0);
}

}  // namespace
