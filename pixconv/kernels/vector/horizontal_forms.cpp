// The vector forms of the horizontal filters and halvers. tables.h says how the filters find their taps.

#include <cstring>

#include "pixconv/kernels/kernel_list.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixconv/kernels/vector/horizontal_forms.cpp"
#include <hwy/foreach_target.h>

#include "pixconv/kernels/vector/lanes.h"

#if PIXCONV_HAS_VECTOR_FORMS
HWY_BEFORE_NAMESPACE();
namespace pixconv::HWY_NAMESPACE {
namespace {

template <class Kernel>
struct HorizontalForm : NoForm {};

/// Limits the lanes of vectors of four blocks to bytes, and keeps their order.
[[maybe_unused]] HWY_INLINE Bytes narrowFour(Ints a, Ints b, Ints c, Ints d) {
  static constexpr int32_t kOrder[] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  return moveInts(packBytes(narrow<0>({a, b}), narrow<0>({c, d})), kOrder);
}

template <class D>
HWY_INLINE hn::Vec<D> loadBlocks(D d, const uint8_t* origin, const int32_t* offsets) {
  constexpr int kCount = hn::MaxLanes(D()) / kBlockBytes;
  if constexpr (kCount == 1) {
    return hn::LoadU(d, origin + offsets[0]);
  } else {
    const hn::Half<D> half;
    return hn::Combine(d, loadBlocks(half, origin, offsets + kCount / 2), loadBlocks(half, origin, offsets));
  }
}

/// One vector's share of a pattern, held in registers for a run.
template <ShuffleShape Shape>
struct Steps {
  Bytes shuffles[Shape.steps()];
  Words weights[Shape.steps()];
  int32_t offsets[Shape.steps()][kBlocks];

  HWY_INLINE Steps(const ShuffleTable::Pattern& pattern, int firstBlock) {
    HWY_UNROLL(4)
    for (int step = 0; step < Shape.steps(); ++step) {
      shuffles[step] = hn::Load(kU8, &pattern.shuffles[step][firstBlock * kBlockBytes]);
      weights[step] = asWords(hn::Load(kU32, &pattern.weights[step][firstBlock * ShuffleShape::kSlots]));
      HWY_UNROLL(4)
      for (int block = 0; block < kBlocks; ++block) offsets[step][block] = pattern.offsets[step][firstBlock + block];
    }
  }

  HWY_INLINE Bytes taps(const uint8_t* origin, int step) const {
    const int32_t* const starts = offsets[step - step % Shape.stepsPerLoad()];
    const Bytes blocks =
        Shape.spread == Spread::Group ? hn::LoadDup128(kU8, origin + *starts) : loadBlocks(kU8, origin, starts);
    return hn::TableLookupBytesOr0(blocks, shuffles[step]);
  }
};

// Each `filter` gives the outputs of a formula for the group at `origin`. The store limits them.

template <class T>
HWY_INLINE Ints filter(HorizontalNearest<T>, const auto& steps, const uint8_t* origin) {
  return hn::BitCast(kI32, hn::ShiftRight<16>(hn::BitCast(kU32, steps.taps(origin, 0))));
}

// The terms may wrap, but their sum fits 32 unsigned bits.
template <class T>
HWY_INLINE Ints filter(HorizontalTwoTaps<T>, const auto& steps, const uint8_t* origin) {
  const auto both = hn::BitCast(kU32, steps.taps(origin, 0));
  const auto difference = hn::ShiftRight<16>(both) - (both & hn::Set(kU32, UINT16_MAX));
  return hn::BitCast(kI32, roundOff<16>(hn::ShiftLeft<16>(both) + difference * hn::BitCast(kU32, steps.weights[0])));
}

template <class Out>
HWY_INLINE Ints filter(HorizontalEightTaps<uint8_t, Out>, const auto& steps, const uint8_t* origin) {
  const auto products = [&](int step) HWY_ATTR {
    return weighPairs(weighBytePairs(steps.taps(origin, step), steps.weights[step]), words(-1));
  };
  const Ints sum = products(0) + products(1);
  return sizeof(Out) == 1 ? roundOff<7>(sum) : hn::ShiftLeft<1>(hn::Min(sum, hn::Set(kI32, INT16_MAX)));
}

template <ShuffleShape Shape>
HWY_INLINE Ints filter(HorizontalEightTaps<uint16_t, uint16_t>, const Steps<Shape>& steps, const uint8_t* origin) {
  const auto products = [&](int step) HWY_ATTR {
    return weighPairs(centred<uint16_t>(asWords(steps.taps(origin, step))), steps.weights[step]);
  };
  Ints first = products(0) + products(1);
  Ints second = products(2) + products(3);
  if constexpr (Shape.spread == Spread::Split) {
    const auto early = hn::BitCast(kU64, first), late = hn::BitCast(kU64, second);
    first = hn::BitCast(kI32, hn::InterleaveLower(kU64, early, late));
    second = hn::BitCast(kI32, hn::InterleaveUpper(kU64, early, late));
  }
  return roundOff<7>(first + second + hn::Set(kI32, kCentre<uint16_t> << 7));
}

template <class Formula, int Channels, ShuffleShape Shape>
struct FilterForm {
  using Out = typename Formula::Out;
  static constexpr int kGroup = ShuffleShape::kGroupSamples;
  static constexpr RowKernel kPlain = runPlain<HorizontalKernel<Formula, Channels>>;

  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    const ShuffleTable& table = job.constants->horizontal->shuffles;
    if (table.runs.empty() || end - begin != job.count) return kPlain(job, begin, end);
    const ShuffleTable::Pattern* const patterns = table.patterns.data();
    const uint8_t* const in = job.in[0];
    uint8_t* const out = job.out[0];
    for (const ShuffleTable::Run& run : table.runs) {
      if (HWY_UNLIKELY(run.pattern == ShuffleTable::Run::kNoPattern)) {
        for (int group = 0, x = run.first; group < run.groups; ++group, x += run.stride) {
          kPlain(job, x / Channels, (x + kGroup) / Channels);
        }
        continue;
      }
      for (int block = 0; block < ShuffleShape::kBlocks; block += kBlocks) {
        filterRun({patterns[run.pattern], block}, run, in, out + block * ShuffleShape::kSlots * sizeof(Out));
      }
    }
  }

  HWY_INLINE static void filterRun(const Steps<Shape>& steps, ShuffleTable::Run run, const uint8_t* in, uint8_t* out) {
    ptrdiff_t origin = run.origin;
    const auto nextGroup = [&]() HWY_ATTR {
      const Ints samples = filter(Formula(), steps, in + origin);
      origin += run.advance;
      return samples;
    };
    ptrdiff_t x = run.first;
    if constexpr (sizeof(Out) == 1 && kBlocks == ShuffleShape::kBlocks) {
      // Narrowing one vector costs nearly as much as narrowing four.
      for (; run.stride == kGroup && run.groups >= 4; run.groups -= 4, x += 4 * kGroup) {
        const Ints a = nextGroup(), b = nextGroup(), c = nextGroup(), d = nextGroup();
        hn::StoreU(narrowFour(a, b, c, d), kU8, out + x);
      }
    }
    for (; run.groups > 0; --run.groups, x += run.stride) storeSamples<Out>(out, x, nextGroup());
  }
};

template <class Formula, int Channels>
struct HorizontalForm<HorizontalKernel<Formula, Channels>> {
  static constexpr ShuffleShape kShape = {sizeof(typename Formula::In), Channels, Formula::kTaps};

  template <Spread S>
  using Form = FilterForm<Formula, Channels, ShuffleShape{kShape.sampleBytes, Channels, kShape.taps, S}>;

  static void run(const RowJob& job, int begin, int end) {
    const bool close = job.constants->horizontal->shuffles.spread == kShape.closeSpread();
    (close ? Form<kShape.closeSpread()>::run : Form<kShape.wideSpread()>::run)(job, begin, end);
  }
};

// Fixed phases. The sums wrap in 16 bits, which unsignedWordBias() has shown to hold every sum of the row once it is
// biased.

/// The plain arithmetic, for the few outputs at the ends of a row, whose taps may fall outside it.
HWY_INLINE void filterEnds(const RowJob& job, int begin, int end) {
  HorizontalKernel<HorizontalEightTaps<uint8_t, uint8_t>, 1>::run(job, begin, end);
}

/// Calls `body(inputs, x)` for the vectors of `step` outputs whose loads stay inside the row, when there are that
/// many, with `inputs` at input x `inputsPerOutput`; output x loads inputs x `inputsPerOutput` - `Before` to
/// x `inputsPerOutput` + `After`. The other outputs take the plain arithmetic.
template <int Before, int After>
HWY_INLINE void forEachOutputVector(const RowJob& job, int begin, int end, int inputsPerOutput, int step, auto body) {
  const int last = job.constants->horizontal->lastInput;
  const int first = std::max(begin, (Before + inputsPerOutput - 1) / inputsPerOutput);
  const int stop = std::min(end, last < After ? 0 : (last - After) / inputsPerOutput + 1);
  if (stop - first < step) return filterEnds(job, begin, end);
  filterEnds(job, begin, first);
  const uint8_t* const in = job.in[0];
  forEachVector(first, stop, step, [&](ptrdiff_t x) HWY_ATTR { body(in + x * inputsPerOutput, x); });
  filterEnds(job, stop, end);
}

/// Calls `body(load, x)` for the vectors of `step` units (output pairs or outputs) from `first` to `end`, where
/// `load(offset)` gives the bytes from input x `inputsPerUnit` + `offset` on, which may be read from `Before` inputs
/// below input x `inputsPerUnit` to `Reach` above it. Near the ends of the row the loads repeat the end inputs, as the
/// plain form clamps its taps: with 512 bits by masking the lanes outside the row, which cannot fault; otherwise from
/// a copy of the inputs, whose loads wait for the bytes stored into it.
template <int Before, int Reach>
HWY_INLINE void forEachClampedVector(const uint8_t* in, int last, int first, int end, int step, int inputsPerUnit,
                                     auto body) {
  forEachVector(first, end, step, [&](ptrdiff_t x) HWY_ATTR {
    const ptrdiff_t origin = x * inputsPerUnit;
    if (HWY_LIKELY(origin >= Before && origin + Reach <= last)) {
      return body([&](int offset) HWY_ATTR { return hn::LoadU(kU8, in + origin + offset); }, x);
    }
#if HWY_TARGET <= HWY_AVX3
    const Bytes first = hn::Set(kU8, in[0]), final = hn::Set(kU8, in[last]);
    body(
        [&](int offset) HWY_ATTR {
          const ptrdiff_t from = origin + offset;
          const auto lanes = [](ptrdiff_t count) { return size_t(std::clamp(count, ptrdiff_t{0}, ptrdiff_t{kBytes})); };
          const auto before = hn::FirstN(kU8, lanes(-from));
          const auto inside = hn::AndNot(before, hn::FirstN(kU8, lanes(last + 1 - from)));
          const Bytes loaded = hn::MaskedLoad(inside, kU8, in + from);
          return hn::IfThenElse(inside, loaded, hn::IfThenElse(before, first, final));
        },
        x);
#else
    constexpr ptrdiff_t kSize = Before + Reach + 1;
    uint8_t padded[kSize];
    const ptrdiff_t low = origin - Before;
    const ptrdiff_t head = std::clamp(-low, ptrdiff_t{0}, kSize);
    const ptrdiff_t inside =
        std::clamp(std::min(low + kSize - 1, ptrdiff_t{last}) - (low + head) + 1, ptrdiff_t{0}, kSize - head);
    std::memset(padded, in[0], size_t(head));
    std::memcpy(padded + head, in + low + head, size_t(inside));
    std::memset(padded + head + inside, in[last], size_t(kSize - head - inside));
    body([&](int offset) HWY_ATTR { return hn::LoadU(kU8, padded + Before + offset); }, x);
#endif
  });
}

/// The weighted sum with its rounding and bias, as 8-bit outputs in signed words, which saturate to bytes.
HWY_INLINE Words roundedFromBiased(Words biasedSum, int bias) { return shiftBits<7>(biasedSum) - words(bias >> 7); }

/// Each pair of bytes weighed by `first` and `second`.
HWY_INLINE Words bytePairWeights(int first, int second) { return words(uint8_t(first) | uint8_t(second) << 8); }

/// Blocks of `lower` and `upper` in turn, block 0 of each, then block 1 of each and so on: the first vector of them or,
/// when `later`, the second.
HWY_INLINE Bytes alternateBlocks(Bytes lower, Bytes upper, bool later) {
  if constexpr (kBlocks == 1) {
    return later ? upper : lower;
  } else {
    const Bytes halves = later ? hn::ConcatUpperUpper(kU8, upper, lower) : hn::ConcatLowerLower(kU8, upper, lower);
    if constexpr (kBlocks == 2) {
      return halves;
    } else {
      static constexpr int32_t kOrder[] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15};
      return moveInts(halves, kOrder);
    }
  }
}

template <>
struct HorizontalForm<FixedPhaseKernel<FixedPhases::Doubling>> {
  static constexpr RowKernel kGeneral = HorizontalForm<HorizontalKernel<HorizontalEightTaps<uint8_t, uint8_t>, 1>>::run;

  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    const int stop = end / 2;
    if (begin != 0 || end != job.count || stop < kBytes) return kGeneral(job, begin, end);
    const HorizontalFilter& table = *job.constants->horizontal;
    const Taps& taps = table.phases[(kPhases - 1) / 2];
    const int bias = *unsignedWordBias(taps);
    const Words weights[4] = {bytePairWeights(taps[0], taps[1]), bytePairWeights(taps[2], taps[3]),
                              bytePairWeights(taps[4], taps[5]), bytePairWeights(taps[6], taps[7])};
    const Words rounding = words(64 + bias);
    // Each block of outputs between, even pairs then odd ones, in the order of the pairs.
    static constexpr uint8_t kAlternate[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
    const Bytes alternate = hn::LoadDup128(kU8, kAlternate);
    uint8_t* const out = job.out[0];
    // Output pair i reads inputs i - 3 to i + 4: the even pairs of a vector as pairs of bytes from i - 3 on, the odd
    // ones from i - 2 on.
    forEachClampedVector<3, kBytes + 3>(
        job.in[0], table.lastInput, 0, stop, kBytes, 1, [&](auto load, ptrdiff_t i) HWY_ATTR {
          const auto between = [&](int from) HWY_ATTR {
            const auto weigh = [&](int k) HWY_ATTR { return weighBytePairs(load(from + 2 * k), weights[k]); };
            return roundedFromBiased((rounding + weigh(0)) + (weigh(1) + weigh(2)) + weigh(3), bias);
          };
          const Bytes centre = load(0);
          const Bytes others = hn::TableLookupBytes(packBytes(between(-3), between(-2)), alternate);
          const Bytes lower = hn::InterleaveLower(kU8, centre, others);
          const Bytes upper = hn::InterleaveUpper(kU8, centre, others);
          hn::StoreU(alternateBlocks(lower, upper, false), kU8, out + 2 * i);
          hn::StoreU(alternateBlocks(lower, upper, true), kU8, out + 2 * i + kBytes);
        });
    if (2 * stop < end) filterEnds(job, 2 * stop, end);
  }
};

template <>
struct HorizontalForm<FixedPhaseKernel<FixedPhases::Halving>> {
  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    const Taps& taps = job.constants->horizontal->phases[0];
    const int bias = *unsignedWordBias(taps);
    // Each pair of bytes from an even input, weighed by the taps that fall on them.
    const Words outer = bytePairWeights(0, taps[0]), inner = bytePairWeights(taps[1], taps[2]),
                centre = bytePairWeights(taps[3], taps[4]), late = bytePairWeights(taps[5], taps[6]);
    const Words rounding = words(64 + bias);
    uint8_t* const out = job.out[0];
    // Output x reads inputs 2x - 3 to 2x + 3; its loads start at 2x - 4.
    forEachOutputVector<4, 3>(job, begin, end, 2, kWords, [&](const uint8_t* in, ptrdiff_t x) HWY_ATTR {
      const auto pairs = [&](int offset)
                             HWY_ATTR { return hn::BitCast(kU8, hn::LoadU(kI16, samplesAt<int16_t>(in, offset))); };
      const Words sum = (rounding + weighBytePairs(pairs(-2), outer)) +
                        (weighBytePairs(pairs(-1), inner) + weighBytePairs(pairs(0), centre)) +
                        weighBytePairs(pairs(1), late);
      storeSamples<uint8_t>(out, x, roundedFromBiased(sum, bias));
    });
  }
};

// Halving.

/// The even blocks of `first`, then those of `second`.
template <class D>
HWY_INLINE hn::Vec<D> evenBlocks(D d, hn::Vec<D> first, hn::Vec<D> second) {
  if constexpr (hn::MaxLanes(D()) * sizeof(hn::TFromD<D>) == kBlockBytes) {
    return first;
  } else {
    const hn::Half<D> half;
    return hn::Combine(d, evenBlocks(half, hn::LowerHalf(second), hn::UpperHalf(half, second)),
                       evenBlocks(half, hn::LowerHalf(first), hn::UpperHalf(half, first)));
  }
}

/// Every other pixel from `pixel` on. The one after the last is read too.
template <class T, int Channels, class D>
HWY_INLINE hn::Vec<D> loadEveryOther(D d, const uint8_t* row, ptrdiff_t pixel) {
  using Lane = hn::TFromD<D>;
  if constexpr (Channels == 1 && sizeof(Lane) == 2 * sizeof(T)) {
    const auto pairs = hn::LoadU(d, reinterpret_cast<const Lane*>(samplesAt<T>(row, pixel)));
    return std::is_signed_v<T> ? hn::ShiftRight<kBits<T>>(hn::ShiftLeft<kBits<T>>(pairs))
                               : pairs & hn::Set(d, (1 << kBits<T>)-1);
  } else {
    const auto first = loadSamples<T>(d, row, pixel * Channels);
    const auto second = loadSamples<T>(d, row, pixel * Channels + hn::MaxLanes(d));
    if constexpr (Channels * sizeof(Lane) == kBlockBytes) {
      return evenBlocks(d, first, second);
    } else {
      const hn::Repartition<hwy::UnsignedFromSize<Channels * sizeof(Lane)>, D> pixels;
      return hn::BitCast(d, hn::ConcatEven(pixels, hn::BitCast(pixels, second), hn::BitCast(pixels, first)));
    }
  }
}

template <class In, class Out>
HWY_INLINE auto halve(HalfBandHalver<In, Out>, auto at) {
  constexpr int kShift = sizeof(In) == sizeof(Out) ? kHalvingExtraBits : 0;
  return roundOff<kShift>(halfBandSum(at(0), at(-1) + at(1), at(-3) + at(3)));
}

template <class T, bool ShortEnds>
HWY_INLINE auto halve(TriangleHalver<T, ShortEnds>, auto at) {
  return roundOff<2>(at(-1) + hn::ShiftLeft<1>(at(0)) + at(1));
}

template <class Formula, int Channels>
struct HorizontalForm<HalvingKernel<Formula, Channels>> {
  using In = typename Formula::In;
  using D = hn::ScalableTag<std::conditional_t<sizeof(In) == 1, int16_t, int32_t>>;
  static constexpr int kPixels = hn::MaxLanes(D()) / Channels;
  static constexpr int kEdge = 2;  ///< The outputs at each end whose filters are shorter or whose loads would overrun.
  static constexpr RowKernel kPlain = runPlain<HalvingKernel<Formula, Channels>>;

  HWY_FLATTEN static void run(const RowJob& job, int begin, int end) {
    if (end - begin < kPixels + 2 * kEdge) return kPlain(job, begin, end);
    const uint8_t* const in = job.in[0];
    uint8_t* const out = job.out[0];
    kPlain(job, begin, begin + kEdge);
    forEachVector(begin + kEdge, end - kEdge, kPixels, [&](ptrdiff_t x) HWY_ATTR {
      const auto at = [&](int offset) HWY_ATTR { return loadEveryOther<In, Channels>(D(), in, 2 * x + offset); };
      storeSamples<typename Formula::Out>(out, x * Channels, halve(Formula(), at));
    });
    kPlain(job, end - kEdge, end);
  }
};

}  // namespace

const KernelTable& horizontalForms() { return KernelList<HorizontalForm>::kTable; }

}  // namespace pixconv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
