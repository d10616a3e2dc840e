#pragma once

// Loading, storing, limiting and rounding of single samples.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace pixconv {

template <class T>
inline constexpr int kBits = 8 * sizeof(T);

/// The level of neutral chroma and of a luma correction that changes nothing.
template <class T>
inline constexpr int kCentre = 1 << (kBits<T> - 1);

template <class T>
inline T loadSample(const uint8_t* row, ptrdiff_t index) {
  T value;
  std::memcpy(&value, row + index * ptrdiff_t{sizeof(T)}, sizeof value);
  return value;
}

template <class T>
inline void storeSample(uint8_t* row, ptrdiff_t index, auto value) {
  const T sample = T(value);
  std::memcpy(row + index * ptrdiff_t{sizeof(T)}, &sample, sizeof sample);
}

template <class T>
constexpr int saturate(int value) {
  return std::clamp<int>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

/// Drops `Shift` bits, rounding halves up, or appends bits when it is negative; the result is limited to `Out`.
template <class Out, int Shift>
constexpr int roundTo(int value) {
  if constexpr (Shift > 0) {
    return saturate<Out>((value + (1 << (Shift - 1))) >> Shift);
  } else {
    return saturate<Out>(value << -Shift);
  }
}

/// Turns a sum of `In` samples, whose weights total 2^WeightBits, into an `Out` sample. 8-bit 255 is 16-bit 65280.
template <class In, class Out, int WeightBits = 0>
constexpr int normalise(int sum) {
  return roundTo<Out, WeightBits + kBits<In> - kBits<Out>>(sum);
}

/// Rounds a 16-bit sample to 16 - `spareBits` bits.
constexpr int dropSpareBits(int sample, int spareBits) {
  return saturate<uint16_t>(sample + (1 << (spareBits - 1))) >> spareBits;
}

inline constexpr int kSpareBitsOf10 = 6;

constexpr int toTenBits(int sample) { return dropSpareBits(sample, kSpareBitsOf10); }

/// The 16-bit sample for the low ten bits of `bits`.
constexpr int fromTenBits(uint32_t bits) { return int(bits & 0x3FF) << kSpareBitsOf10; }

}  // namespace pixconv
