#pragma once

#include <compare>

#include "core/base/export.h"
#include "core/value/any.h"

/// A time of day or a duration, broken down.
struct OV_API OvTime {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int milliseconds = 0;
  int microseconds = 0;  ///< Beyond the milliseconds: 0 to 999.

  auto operator<=>(const OvTime&) const = default;

  /// In seconds, without the microseconds.
  double toSecDbl() const;
  /// A String such as "01:02:05:500".
  Any pprint() const;
};

struct OV_API OvDate {
  int day = 0;
  int month = 0;
  int year = 0;

  bool operator==(const OvDate&) const = default;
  std::strong_ordering operator<=>(const OvDate& other) const;
};

struct OV_API OvDateTime {
  OvDate date;
  OvTime time;

  /// In UTC, to the millisecond.
  static OvDateTime now();

  bool operator==(const OvDateTime&) const = default;

  /// A String such as "2024-02-29 01:02:05:500".
  Any pprint() const;
  /// All fields packed into one number that sorts in the order of time.
  long long toI64() const;
  /// Takes all fields from a result of `toI64`.
  void fromI64(long long packed);
};
