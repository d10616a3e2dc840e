#pragma once

#include <cmath>

#include "core/base/export.h"

/// Fractions, tolerant comparison and random bytes.
class OV_API OvNum {
 public:
  /// Finds the smallest denominator below `maxDen` with a numerator for which |num - den * value| < eps; that need not
  /// be the closest fraction. Returns 0, or -1 with both parts set to -1.
  static int ratio(double value, int& num, int& den, int maxDen, double eps);

  static bool equ(double a, double b, double eps) { return eps > std::fabs(a - b); }

  /// Fills the buffer from a generator seeded by the system. Any thread may call it.
  static void randBytes(unsigned char* buffer, int size);
};
