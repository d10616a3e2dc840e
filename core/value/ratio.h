#pragma once

#include <concepts>

#include "core/base/export.h"

/// Two rates are the same when they are closer than this. It is the float 1e-4, widened.
inline constexpr double OV_RATE_TOLERANCE = 1e-4f;

/// Whether two rates are the same within OV_RATE_TOLERANCE.
OV_API bool ovSameRate(double a, double b);

/// A fraction, kept as it is given: 2/4 differs from 1/2 until it is reduced.
struct OV_API OvRatio {
  int num = 24;
  int den = 1;

  constexpr OvRatio() = default;
  constexpr OvRatio(int numerator, int denominator) : num(numerator), den(denominator) {}
  constexpr explicit OvRatio(int whole) : num(whole) {}
  /// From an array of the two terms.
  constexpr explicit OvRatio(const int* pair) : num(pair[0]), den(pair[1]) {}
  /// 29.97 would become 29: use `fromDouble`.
  template <std::floating_point Real>
  explicit OvRatio(Real) = delete;

  /// 0.0 when the denominator is 0.
  constexpr double ratio() const { return den == 0 ? 0.0 : static_cast<double>(num) / den; }
  constexpr operator double() const { return ratio(); }
  constexpr bool operator==(const OvRatio&) const = default;

  /// 0 unless both terms are positive.
  int gcd() const;
  /// Does nothing unless both terms are positive.
  void reduce();
  /// Becomes a fraction for `value` with a denominator below `maxDenominator`; the NTSC rates are recognised and
  /// exact. Returns OV_OK, or OV_ERR_FAILED with both terms -1.
  int fromDouble(double value, int maxDenominator);

  /// Of the absolute values; 0 when either is 0.
  static long long gcd64(long long a, long long b);
  /// Divides both by `gcd64`, keeping their signs.
  static void reduce64(long long& a, long long& b);
  /// value * a / b without overflow on the way, truncated toward zero; 0 where that would divide by zero.
  static long long multyplyByRatio(long long value, const OvRatio& a, const OvRatio& b);
};
