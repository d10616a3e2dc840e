#pragma once

// Audio samples of one to four bytes as signed numbers in their own range, with silence at 0 for every width.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"

/// The stored value of a silent one-byte sample.
inline constexpr int kSilence8 = 128;

constexpr bool isSampleWidth(int bytes) { return bytes >= 1 && bytes <= 4; }
constexpr int32_t sampleMax(int bytes) { return int32_t((int64_t{1} << (8 * bytes - 1)) - 1); }
constexpr int32_t sampleMin(int bytes) { return -sampleMax(bytes) - 1; }
constexpr int32_t clampSample(int64_t value, int bytes) {
  return int32_t(std::clamp<int64_t>(value, sampleMin(bytes), sampleMax(bytes)));
}

template <int Bytes>
inline int32_t loadSample(const unsigned char* from) {
  static_assert(isSampleWidth(Bytes));
  if constexpr (Bytes == 1) return from[0] - kSilence8;
  if constexpr (Bytes == 2) return loadLE<int16_t>(from);
  if constexpr (Bytes == 3) return loadLE<uint16_t>(from) | int8_t(from[2]) * 65536;
  if constexpr (Bytes == 4) return loadLE<int32_t>(from);
}

/// A value outside the width's range wraps; see `clampSample`.
template <int Bytes>
inline void storeSample(unsigned char* to, int32_t value) {
  static_assert(isSampleWidth(Bytes));
  if constexpr (Bytes == 1) {
    to[0] = uint8_t(uint32_t(value) + kSilence8);
  } else {
    std::memcpy(to, &value, Bytes);
  }
}

/// Calls `body(width)` with the width as a constant, so that a loop is compiled once for each: inside,
/// `loadSample<width>(from)` needs no branch. Asserts on a width other than 1 to 4.
template <typename Body>
inline decltype(auto) withSampleWidth(int bytes, Body&& body) {
  OV_ASSERT(isSampleWidth(bytes));
  switch (bytes) {
    case 1:
      return body(std::integral_constant<int, 1>{});
    case 2:
      return body(std::integral_constant<int, 2>{});
    case 3:
      return body(std::integral_constant<int, 3>{});
    default:
      return body(std::integral_constant<int, 4>{});
  }
}

inline int32_t loadSample(const unsigned char* from, int bytes) {
  return withSampleWidth(bytes, [&](auto width) { return loadSample<width>(from); });
}

inline void storeSample(unsigned char* to, int bytes, int32_t value) {
  withSampleWidth(bytes, [&](auto width) { storeSample<width>(to, value); });
}
