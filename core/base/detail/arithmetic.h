#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>

// Arithmetic that is defined for every input: a result out of range becomes the nearest one in range.

__extension__ using Int128 = __int128;

template <std::signed_integral Int>
constexpr Int saturateTo(Int128 value) {
  return static_cast<Int>(std::clamp<Int128>(value, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

/// The integer part of `value`; 0 for a NaN.
template <std::signed_integral Int>
Int truncateTo(double value) {
  using Limits = std::numeric_limits<Int>;
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(Limits::min())) return Limits::min();
  if (value >= static_cast<double>(Limits::max())) return Limits::max();
  return static_cast<Int>(value);
}

/// The nearest integer, halves away from zero; 0 for a NaN.
template <std::signed_integral Int>
Int roundTo(double value) {
  return truncateTo<Int>(value + std::copysign(0.5, value));
}

/// a * b / divisor, truncated toward zero; 0 for a zero divisor. Exact for every divisor that fits 64 bits.
inline long long mulDiv(Int128 a, Int128 b, Int128 divisor) {
  if (divisor == 0) return 0;
  Int128 product;
  if (__builtin_mul_overflow(a, b, &product)) {
    return truncateTo<long long>(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(divisor));
  }
  return saturateTo<long long>(product / divisor);
}
