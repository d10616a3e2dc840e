// The vector forms of the depth changes, the luma merge and the vertical filters.

#include "pixconv/kernels/kernel_list.h"

#undef HWY_TARGET_INCLUDE
// This must be the file's own path, since foreach_target.h includes it again for each further
// instruction set.
#define HWY_TARGET_INCLUDE "pixconv/kernels/vector/column_forms.cpp"
#include <hwy/foreach_target.h>

#include "pixconv/kernels/vector/lanes.h"

#if PIXCONV_HAS_VECTOR_FORMS
// A formula's `combine` turns the vectors at one position of its input rows into one vector of
// output, and `FormulaForm::run` takes it along the row between loads and stores. `kInWords` sets
// the lane width for both. The 8-bit eight-tap filter has a byte form, which falls back on
// `FormulaForm`, which in turn leaves ranges shorter than a vector to the plain kernel.
HWY_BEFORE_NAMESPACE();
namespace pixconv::HWY_NAMESPACE {
namespace {

template <class Kernel>
struct ColumnForm : NoForm {};

// Each `combine` is a formula for the rows `s` in lanes `d`. The store limits what it returns.

template <class In, class Out, int WeightBits = 0>
HWY_INLINE auto normalised(auto sum) {
  return roundOff<WeightBits + kBits<In> - kBits<Out>>(sum);
}

template <class In, class Out, int Shift>
HWY_INLINE auto combine(const Rescale<In, Out, Shift>&, auto, const auto* s) {
  return roundOff<Shift>(s[0]);
}

template <bool Pack>
HWY_INLINE Words combine(const VariableDepth<Pack>& formula, auto, const Words* s) {
  if constexpr (!Pack) return hn::ShiftLeftSame(s[0], formula.spareBits);
  // The addition must saturate to keep the top level: with 6 spare bits, 65535 + 32 would wrap to
  // 31 and come out as 0 instead of 1023. `spareBits` must be at least 1 here.
  const auto half = asUnsigned(words(1 << (formula.spareBits - 1)));
  return asWords(hn::ShiftRightSame(hn::SaturatedAdd(asUnsigned(s[0]), half), formula.spareBits));
}

template <class In, class Out>
HWY_INLINE auto combine(const MergeLuma<In, Out>&, auto d, const auto* s) {
  // One of the rows is a luma correction that includes its neutral level, which comes off here:
  // 8-bit 200 and 130 give 202.
  return normalised<In, Out>(s[0] + s[1] - hn::Set(d, kCentre<In>));
}

template <class In, class Out>
HWY_INLINE Ints combine(const VerticalTwoTaps<In, Out>& formula, auto d, const Ints* s) {
  if constexpr (sizeof(In) == 1) {
    return normalised<In, Out, 16>(hn::ShiftLeft<16>(s[0]) + (s[1] - s[0]) * hn::Set(d, formula.fraction));
  } else {
    // A 16-bit fraction could overflow; with 15 bits the largest product, 65535 * 32767, just fits
    // a signed lane. For 8-bit output the product is cut rather than rounded, as `normalised`
    // still rounds the sum.
    const Ints product = (s[1] - s[0]) * hn::Set(d, formula.fraction >> 1);
    return normalised<In, Out>(s[0] + (sizeof(Out) == 2 ? roundOff<15>(product) : hn::ShiftRight<15>(product)));
  }
}

template <class In, class Out>
HWY_INLINE Words combine(const VerticalEightTaps<In, Out>& formula, auto, const Words* s) {
  const auto pair = [&](int t) HWY_ATTR {
    return weigh(centred<In>(s[t]), formula.taps[t], centred<In>(s[t + 1]), formula.taps[t + 1]);
  };
  const Sums sum = (pair(0) + pair(2)) + (pair(4) + pair(6));
  // The taps sum to 2^kVerticalTapBits, so centring the inputs lowers the result by exactly the
  // centre of `Out`, which is added back last.
  return uncentred<Out>(narrowRounded<kVerticalTapBits<In> + kBits<In> - kBits<Out>>(sum));
}

template <class In, class Out>
HWY_INLINE auto combine(const VerticalTriangle<In, Out>&, auto, const auto* s) {
  return normalised<In, Out, 2>(s[0] + s[1] + s[1] + s[2]);
}

template <class In, class Out>
HWY_INLINE auto combine(const VerticalHalfBand<In, Out>&, auto, const auto* s) {
  return normalised<In, Out, 5>(halfBandSum(s[3], s[2] + s[4], s[0] + s[6]));
}

/// Whether a formula is written for 16-bit lanes rather than 32-bit ones.
template <class Formula>
constexpr bool kInWords = sizeof(typename Formula::In) == 1 && sizeof(typename Formula::Out) == 1;
template <>
constexpr bool kInWords<Rescale<uint8_t, uint16_t, -8>> = true;
template <bool Pack>
constexpr bool kInWords<VariableDepth<Pack>> = true;
// A sample times a 16-bit fraction needs 32-bit lanes even when the samples have 8 bits.
template <class In, class Out>
constexpr bool kInWords<VerticalTwoTaps<In, Out>> = false;
template <class In, class Out>
constexpr bool kInWords<VerticalEightTaps<In, Out>> = true;

template <class Formula>
struct FormulaForm {
  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    using D = hn::ScalableTag<std::conditional_t<kInWords<Formula>, int16_t, int32_t>>;
    constexpr int kLanes = hn::MaxLanes(D());
    if (end - begin < kLanes) return runPlain<ColumnKernel<Formula>>(job, begin, end);
    const InputRows in = job.in;
    uint8_t* const out = job.out[0];
    const Formula formula{job};
    forEachVector(begin, end, kLanes, [&](ptrdiff_t x) HWY_ATTR {
      hn::Vec<D> rows[Formula::kRows];
      HWY_UNROLL(8)
      for (int row = 0; row < Formula::kRows; ++row) rows[row] = loadSamples<typename Formula::In>(D(), in[row], x);
      storeSamples<typename Formula::Out>(out, x, combine(formula, D(), rows));
    });
  }
};

template <class Formula>
struct ColumnForm<ColumnKernel<Formula>> : FormulaForm<Formula> {};

/// The busiest filter does twice as many samples at a time, by multiplying them as bytes.
template <>
struct ColumnForm<ColumnKernel<VerticalEightTaps<uint8_t, uint8_t>>> {
  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    if (end - begin < kBytes || !job.vertical->byteTaps) {
      return FormulaForm<VerticalEightTaps<uint8_t, uint8_t>>::run(job, begin, end);
    }
    static constexpr int kShift = kVerticalTapBits<uint8_t>;
    const InputRows in = job.in;
    uint8_t* const out = job.out[0];
    const ByteTaps taps = *job.vertical->byteTaps;
    forEachVector(begin, end, kBytes, [&](ptrdiff_t x) HWY_ATTR {
      // The sums are centred, so that they fit signed words however they wrap on the way.
      Words lower = words((1 << (kShift - 1)) - (kCentre<uint8_t> << kShift));
      Words upper = lower;
      HWY_UNROLL(4)
      for (size_t t = 0; t < taps.size(); ++t) {
        const Bytes first = hn::LoadU(kU8, in[t] + x);
        const Bytes second = hn::LoadU(kU8, in[t + taps.size()] + x);
        // The products are subtracted, so the byte taps hold the weights negated: a signed byte
        // reaches -128 but not 128. Each pair of them belongs to rows t and t + taps.size().
        lower = lower - weighBytePairs(hn::InterleaveLower(kU8, first, second), words(taps[t]));
        upper = upper - weighBytePairs(hn::InterleaveUpper(kU8, first, second), words(taps[t]));
      }
      // Where all rows hold 200, the sum is -16320 + 128 * 200 = 9280; the shift by 7 makes it 72,
      // and the centre brings it to 200.
      const auto samples = [](Words sum) HWY_ATTR { return uncentred<uint8_t>(hn::ShiftRight<kShift>(sum)); };
      // Interleaving split each 128-bit block into halves, and packing joins them again in the
      // same order.
      hn::StoreU(packBytes(samples(lower), samples(upper)), kU8, out + x);
    });
  }
};

}  // namespace

const KernelTable& columnForms() { return KernelList<ColumnForm>::kTable; }

}  // namespace pixconv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
