/*
 * Reduces fractions, finds them for real numbers and rescales integers by them. The 64-bit helpers
 * work in 128 bits where a result might not fit.
 */
#include "core/value/ratio.h"

#include <numeric>

#include "core/base/detail/arithmetic.h"
#include "core/base/num.h"
#include "core/base/status.h"

namespace {

// Tried before the general search: 29.97 is about 0.00003 from 30000/1001, within the tolerance,
// and so becomes exactly that.
constexpr OvRatio kNtscRates[] = {{30000, 1001}, {24000, 1001}, {60000, 1001}};
constexpr double kFractionTolerance = 1e-5;

// Negates as unsigned, because the most negative number has no positive counterpart in 64 signed
// bits.
unsigned long long magnitude(long long value) { return value < 0 ? 0ULL - value : value; }

// Wide, because the divisor of the most negative number and itself does not fit 64 signed bits.
Int128 commonDivisor(long long a, long long b) { return a == 0 || b == 0 ? 0 : std::gcd(magnitude(a), magnitude(b)); }

}  // namespace

bool ovSameRate(double a, double b) { return OvNum::equ(a, b, OV_RATE_TOLERANCE); }

int OvRatio::gcd() const { return num > 0 && den > 0 ? std::gcd(num, den) : 0; }

void OvRatio::reduce() {
  if (const int divisor = gcd(); divisor > 1) *this = {num / divisor, den / divisor};
}

int OvRatio::fromDouble(double value, int maxDenominator) {
  for (const OvRatio& rate : kNtscRates) {
    if (ovSameRate(value, rate)) {
      *this = rate;
      return OV_OK;
    }
  }
  if (OvNum::ratio(value, num, den, maxDenominator, kFractionTolerance) == OV_OK) return OV_OK;
  // A second attempt with the value rounded to three decimals, so 12.34567 is tried as 12.346.
  const double threeDecimals = std::trunc(value * 1000 + 0.5) / 1000;
  return OvNum::ratio(threeDecimals, num, den, maxDenominator, kFractionTolerance);
}

long long OvRatio::gcd64(long long a, long long b) { return saturateTo<long long>(commonDivisor(a, b)); }

void OvRatio::reduce64(long long& a, long long& b) {
  const Int128 divisor = commonDivisor(a, b);
  // Also catches the divisor 0, which stands for a zero term.
  if (divisor <= 1) return;
  a = static_cast<long long>(a / divisor);
  b = static_cast<long long>(b / divisor);
}

long long OvRatio::multyplyByRatio(long long value, const OvRatio& a, const OvRatio& b) {
  // One combined fraction means one truncation: 10 with 1/25 and 1/50 gives 10 * 50 / 25 = 20.
  return a == b ? value : mulDiv(value, Int128{a.num} * b.den, Int128{a.den} * b.num);
}
