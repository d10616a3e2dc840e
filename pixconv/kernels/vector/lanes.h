// Loading, storing and arithmetic of vectors of samples.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "pixconv/kernels/samples.h"
#include "pixconv/kernels/vector/forms.h"

#if defined(PIXCONV_VECTOR_LANES_H) == defined(HWY_TARGET_TOGGLE)
#ifdef PIXCONV_VECTOR_LANES_H
#undef PIXCONV_VECTOR_LANES_H
#else
#define PIXCONV_VECTOR_LANES_H
#endif

#if PIXCONV_HAS_VECTOR_FORMS
HWY_BEFORE_NAMESPACE();
namespace pixconv::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

inline constexpr hn::ScalableTag<uint8_t> kU8;
inline constexpr hn::ScalableTag<int16_t> kI16;
inline constexpr hn::ScalableTag<uint16_t> kU16;
inline constexpr hn::ScalableTag<int32_t> kI32;
inline constexpr hn::ScalableTag<uint32_t> kU32;
inline constexpr hn::ScalableTag<uint64_t> kU64;

using Bytes = hn::Vec<decltype(kU8)>;
using Words = hn::Vec<decltype(kI16)>;  ///< 8-bit samples, signed values, or the bits of 16-bit samples.
using Ints = hn::Vec<decltype(kI32)>;

inline constexpr int kBytes = hn::MaxLanes(kU8);
inline constexpr int kBlocks = kBytes / kBlockBytes;
inline constexpr int kWords = hn::MaxLanes(kI16);

/// Calls `body` with the start of each `step` outputs, of which the range must hold at least one. The last call may
/// overlap the one before, which is harmless since no output is also an input.
HWY_INLINE void forEachVector(int begin, int end, int step, auto body) {
  const ptrdiff_t last = end - step;
  for (ptrdiff_t x = begin; x < end; x += step) body(std::min(x, last));
}

// Two instructions that this version of Highway has no names for.

#if HWY_TARGET == HWY_SSE4
#define PIXCONV_INTRINSIC(name) _mm_##name
#elif HWY_TARGET == HWY_AVX2
#define PIXCONV_INTRINSIC(name) _mm256_##name
#else
#define PIXCONV_INTRINSIC(name) _mm512_##name
#endif

/// Limits words to bytes. Each block of the result has those from the same block of `first`, then those of `second`.
HWY_INLINE Bytes packBytes(Words first, Words second) {
  return {PIXCONV_INTRINSIC(packus_epi16)(first.raw, second.raw)};
}

/// The saturated sum of each pair of bytes, weighted by the two signed bytes of `weights`.
HWY_INLINE Words weighBytePairs(Bytes pairs, Words weights) {
  return {PIXCONV_INTRINSIC(maddubs_epi16)(pairs.raw, weights.raw)};
}

#undef PIXCONV_INTRINSIC

/// Rearranges any vector as 32-bit lanes: lane i becomes what lane `lanes[i]` was, counted round if there are fewer.
template <class V>
HWY_INLINE V moveInts(V v, const int32_t* lanes) {
  const Ints indices = hn::LoadU(kI32, lanes) & hn::Set(kI32, hn::MaxLanes(kI32) - 1);
  return hn::BitCast(hn::DFromV<V>(), hn::TableLookupLanes(hn::BitCast(kI32, v), hn::IndicesFromVec(kI32, indices)));
}

// Rows.

template <class T>
HWY_INLINE const T* samplesAt(const uint8_t* row, ptrdiff_t index) {
  return reinterpret_cast<const T*>(row + index * ptrdiff_t{sizeof(T)});
}

template <class T>
HWY_INLINE T* samplesAt(uint8_t* row, ptrdiff_t index) {
  return reinterpret_cast<T*>(row + index * ptrdiff_t{sizeof(T)});
}

/// Fills the lanes of `d` with samples of type `T`.
template <class T, class D>
HWY_INLINE hn::Vec<D> loadSamples(D d, const uint8_t* row, ptrdiff_t index) {
  const auto samples = hn::LoadU(hn::Rebind<T, D>(), samplesAt<T>(row, index));
  if constexpr (sizeof(T) == sizeof(hn::TFromD<D>)) {
    return hn::BitCast(d, samples);
  } else {
    return hn::PromoteTo(d, samples);
  }
}

/// Lanes that are larger than `T` are limited to it; for bytes they must be below 2^15.
template <class T, class V>
HWY_INLINE void storeSamples(uint8_t* row, ptrdiff_t index, V lanes) {
  const hn::Rebind<T, hn::DFromV<V>> d;
  if constexpr (sizeof(T) == sizeof(hn::TFromV<V>)) {
    hn::StoreU(hn::BitCast(d, lanes), d, samplesAt<T>(row, index));
  } else {
    hn::StoreU(hn::DemoteTo(d, lanes), d, samplesAt<T>(row, index));
  }
}

// Words. Sums and products wrap.

HWY_INLINE Words words(int value) { return hn::Set(kI16, int16_t(value)); }
HWY_INLINE Words asWords(auto vector) { return hn::BitCast(kI16, vector); }
HWY_INLINE auto asUnsigned(Words v) { return hn::BitCast(kU16, v); }

/// Shifts zeros in: to the right, or to the left if `Bits` is negative.
template <int Bits>
HWY_INLINE Words shiftBits(Words v) {
  if constexpr (Bits >= 0) {
    return asWords(hn::ShiftRight<Bits>(asUnsigned(v)));
  } else {
    return hn::ShiftLeft<-Bits>(v);
  }
}

HWY_INLINE Words lowBytes(Words v) { return v & words(0xFF); }
HWY_INLINE Words highBytes(Words v) { return shiftBits<8>(v); }
HWY_INLINE Words limit(Words v, int lowest, int highest) { return hn::Clamp(v, words(lowest), words(highest)); }

template <class T>
HWY_INLINE Words centred(Words samples) {
  return samples - words(kCentre<T>);
}

template <class T>
HWY_INLINE Words uncentred(Words values) {
  return values + words(kCentre<T>);
}

HWY_INLINE Words toTenBits(Words samples) {
  const auto half = asUnsigned(words(1 << (kSpareBitsOf10 - 1)));
  return shiftBits<kSpareBitsOf10>(asWords(hn::SaturatedAdd(asUnsigned(samples), half)));
}

/// Drops `Shift` bits, rounding halves up, or appends bits when it is negative.
template <int Shift, class V>
HWY_INLINE V roundOff(V v) {
  if constexpr (Shift > 0) {
    return hn::ShiftRight<Shift>(v + hn::Set(hn::DFromV<V>(), 1 << (Shift - 1)));
  } else {
    return hn::ShiftLeft<-Shift>(v);
  }
}

/// The taps (-1, 0, 9, 16, 9, 0, -1), given the sums of the samples that have equal ones.
template <class V>
HWY_INLINE V halfBandSum(V centre, V inner, V outer) {
  return hn::ShiftLeft<3>(centre + centre + inner) + inner - outer;
}

// Sums of products of signed words.

/// The sum of each pair of words, weighted by the same pair of `weights`.
HWY_INLINE Ints weighPairs(Words pairs, Words weights) {
  Ints odd = hn::Zero(kI32);
  const Ints even = hn::ReorderWidenMulAccumulate(kI32, pairs, weights, hn::Zero(kI32), odd);
  return hn::RearrangeToOddPlusEven(even, odd);
}

/// 32 bits for each lane of a Words, in an order that only narrow() undoes.
struct Sums {
  Ints lower, upper;
};

HWY_INLINE Sums operator+(Sums a, Sums b) { return {a.lower + b.lower, a.upper + b.upper}; }
HWY_INLINE Sums operator+(Sums a, int b) { return a + Sums{hn::Set(kI32, b), hn::Set(kI32, b)}; }

HWY_INLINE Sums weigh(Words a, int weightOfA, Words b, int weightOfB) {
  const Words weights = asWords(hn::Set(kU32, uint16_t(weightOfA) | uint32_t(weightOfB) << 16));
  return {weighPairs(hn::InterleaveLower(kI16, a, b), weights), weighPairs(hn::InterleaveUpper(kI16, a, b), weights)};
}

/// Drops `Shift` bits and limits to signed words.
template <int Shift>
HWY_INLINE Words narrow(Sums sums) {
  return hn::ReorderDemote2To(kI16, hn::ShiftRight<Shift>(sums.lower), hn::ShiftRight<Shift>(sums.upper));
}

template <int Shift>
HWY_INLINE Words narrowRounded(Sums sums) {
  return narrow<0>({roundOff<Shift>(sums.lower), roundOff<Shift>(sums.upper)});
}

}  // namespace pixconv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
#endif
