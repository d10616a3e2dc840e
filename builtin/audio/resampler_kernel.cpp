/*
 * Filters stereo blocks with vector instructions. Highway compiles the part between its namespace
 * macros once for each target, and filterStereoVector calls the variant that suits the processor
 * at run time. There filterStereo collects the window sums of a batch, toSamples rounds them, and
 * the cursor is written back at the end. The rounding must match toSample, since srsmpl_process
 * mixes this form with the plain one in a single stream.
 */
#include "builtin/audio/resampler_kernel.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "builtin/audio/resampler_kernel.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace resampler::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SSSE3 || HWY_HAVE_SCALABLE

// Leaves the cursor and the output untouched, so that srsmpl_process can do the same samples with
// filterOne.
bool filterStereo(const Coefficients&, Cursor&, const int32_t*, int32_t*, int) { return false; }

#else

// Adds up the 128-bit blocks of a vector.
template <class D>
HWY_INLINE auto sumOfBlocks(D, hn::Vec<D> v) {
  // Halves the vector until one block is left: 8 lanes become 4, then 2.
  if constexpr (hn::MaxLanes(D()) == 2) {
    return v;
  } else {
    const hn::Half<D> half;
    return sumOfBlocks(half, hn::Add(hn::LowerHalf(v), hn::UpperHalf(half, v)));
  }
}

using Wide = hn::CappedTag<int64_t, kTaps>;

// Stores the sums of products of both channels of one window.
HWY_INLINE void sumWindow(const int64_t* row, const int32_t* window, int64_t* sums) {
  // A wide lane holds one stereo sample, or one coefficient; the multiplication reads the lower halves.
  const Wide wide;
  const hn::RebindToUnsigned<Wide> pairs;
  const hn::Repartition<int32_t, Wide> narrow;
  auto left = hn::Zero(wide);
  auto right = hn::Zero(wide);
  HWY_UNROLL(8)
  for (size_t tap = 0; tap < kTaps; tap += hn::Lanes(wide)) {
    const auto coefficients = hn::BitCast(narrow, hn::LoadU(wide, row + tap));
    const auto samples = hn::LoadU(narrow, window + 2 * tap);
    // MulEven reads only the lower half of each wide lane, where the left channel lies; the shift
    // brings the right channel there.
    const auto shifted = hn::BitCast(narrow, hn::ShiftRight<32>(hn::BitCast(pairs, samples)));
    left = hn::Add(left, hn::MulEven(samples, coefficients));
    right = hn::Add(right, hn::MulEven(shifted, coefficients));
  }
  // Within each 128-bit block the two interleaved vectors hold left and right in the same order,
  // so their sum is one (left, right) pair per block.
  const auto both = hn::Add(hn::InterleaveLower(wide, left, right), hn::InterleaveUpper(wide, left, right));
  hn::StoreU(sumOfBlocks(wide, both), hn::Full128<int64_t>(), sums);
}

HWY_INLINE void toSamples(const int64_t* sums, int32_t* out, size_t count) {
  const Wide wide;
  const hn::RebindToUnsigned<Wide> bits;
  const hn::Rebind<uint32_t, Wide> words;
  // One less than half a unit, so that ties round down: 8192 + 8191 shifts to 0, but 8193 + 8191
  // to 1.
  const auto half = hn::Set(wide, (1 << (kCoefficientBits - 1)) - 1);
  const auto lowest = hn::Set(wide, int64_t{INT32_MIN} * (1 << kCoefficientBits));
  const auto highest = hn::Set(wide, int64_t{INT32_MAX} * (1 << kCoefficientBits));
  size_t i = 0;
  for (; i + hn::Lanes(wide) <= count; i += hn::Lanes(wide)) {
    const auto clamped = hn::Clamp(hn::Add(hn::LoadU(wide, sums + i), half), lowest, highest);
    // The shift may be unsigned because the truncation keeps only the low 32 bits, which the
    // missing sign bits do not reach.
    const auto samples = hn::TruncateTo(words, hn::ShiftRight<kCoefficientBits>(hn::BitCast(bits, clamped)));
    hn::StoreU(samples, words, reinterpret_cast<uint32_t*>(out + i));
  }
  for (; i < count; ++i) out[i] = toSample(sums[i]);
}

bool filterStereo(const Coefficients& flt, Cursor& cursor, const int32_t* in, int32_t* out, int count) {
  constexpr int kBatch = 128;
  HWY_ALIGN int64_t sums[2 * kBatch];
  Cursor at = cursor;
  for (; count > 0; count -= kBatch) {
    const int values = 2 * std::min(count, kBatch);
    // Windows are read without a bounds check. The caller must have passed every output whose
    // window starts before the block, and `count` must stop before one that ends behind it.
    for (int i = 0; i < values; i += 2, at.advance())
      sumWindow(flt.rows[at.phase()], in + 2 * at.windowStart(), sums + i);
    toSamples(sums, out, values);
    out += values;
  }
  cursor = at;
  return true;
}

#endif

}  // namespace resampler::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace resampler {

HWY_EXPORT(filterStereo);

bool filterStereoVector(const Coefficients& flt, Cursor& cursor, const int32_t* in, int32_t* out, int count) {
  return HWY_DYNAMIC_DISPATCH(filterStereo)(flt, cursor, in, out, count);
}

}  // namespace resampler
#endif
