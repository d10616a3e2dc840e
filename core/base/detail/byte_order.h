/*
 * Moves integers to and from raw bytes with `memcpy`, since reading through a cast pointer would
 * be undefined at odd addresses. The big-endian pair is the little-endian pair plus a byte swap.
 */
#pragma once

// Integers in files and pixel rows, read and written at any alignment.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "frames and samples are little-endian in memory");

template <std::integral T>
inline T loadLE(const void* from) {
  T value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

// `type_identity_t` blocks deduction, so the caller has to name the width that is written.
template <std::integral T>
inline void storeLE(void* to, std::type_identity_t<T> value) {
  std::memcpy(to, &value, sizeof value);
}

template <std::integral T>
constexpr T byteSwap(T value) {
  if constexpr (sizeof(T) == 8) return T(__builtin_bswap64(value));
  if constexpr (sizeof(T) == 4) return T(__builtin_bswap32(value));
  if constexpr (sizeof(T) == 2) return T(__builtin_bswap16(value));
  // Reached by single bytes, which need no swap; two bytes turn 0x1234 into 0x3412.
  return value;
}

template <std::integral T>
inline T loadBE(const void* from) {
  return byteSwap(loadLE<T>(from));
}

template <std::integral T>
inline void storeBE(void* to, std::type_identity_t<T> value) {
  storeLE<T>(to, byteSwap(value));
}
