// The loads and stores of pixconv/kernels/pixel_layouts.h for kWords pixels or pairs at a time. The first argument
// only names the layout. Stores limit 8-bit components, but for the luma of a pair, so the arithmetic need not.

#include "pixconv/kernels/pixel_layouts.h"
#include "pixconv/kernels/vector/lanes.h"

#if defined(PIXCONV_VECTOR_LAYOUTS_H) == defined(HWY_TARGET_TOGGLE)
#ifdef PIXCONV_VECTOR_LAYOUTS_H
#undef PIXCONV_VECTOR_LAYOUTS_H
#else
#define PIXCONV_VECTOR_LAYOUTS_H
#endif

#if PIXCONV_HAS_VECTOR_FORMS
// Moves pixels between the rows of an image and vectors that hold one component each, a word per
// pixel or per pair. The layout tag selects the overload. A load splits samples that lie side by
// side with loadTwo() or loadFour() and hands back RgbLanes, YuvLanes, ChromaLanes or PairLanes,
// and a store joins them again with storeTwo() or storeFour(). Lane i belongs to the pixel or pair
// at the given index plus i, so kWords of them must be there in the row. 8-bit samples keep their
// value, while 10-bit ones are moved to the top of their words.
HWY_BEFORE_NAMESPACE();
namespace pixconv::HWY_NAMESPACE {

// The loads and stores fill and unpack these by position, so the order of the members matters: the
// first place named by a PackedWords layout of Rgb is that of blue.
struct RgbLanes {
  Words b, g, r, a;
};

struct YuvLanes {
  Words y, cb, cr, a;
};

// One lane serves two pixels when part of a PairLanes. The loads here set the correction to zero,
// and only the stores of ChromaPlanes and Corrected422 read it.
struct ChromaLanes {
  Words cb, cr, correction;
};

// Lane i of y0 and of y1 are the two pixels of pair i, which share lane i of the chroma, so one
// PairLanes covers 2 * kWords pixels.
struct PairLanes {
  Words y0, y1;
  ChromaLanes chroma;
};

/// The samples of units in which `Count` of them lie side by side, by their place in the unit.
template <int Count>
struct Places {
  Words at[Count];
};

// The index counts units of two samples, not samples. The result has kWords units for either size
// of sample.
template <class T>
HWY_INLINE Places<2> loadTwo(const uint8_t* row, ptrdiff_t unit) {
  if constexpr (sizeof(T) == 1) {
    // A unit of two bytes is one little-endian word, so its first sample is the low byte.
    const Words both = loadSamples<uint16_t>(kI16, row, unit);
    return {lowBytes(both), highBytes(both)};
  } else {
    const Words first = loadSamples<T>(kI16, row, 2 * unit);
    const Words second = loadSamples<T>(kI16, row, 2 * unit + kWords);
    // The even lanes of both vectors are the first samples. The later vector is passed first
    // because Highway takes the upper half before the lower.
    return {hn::ConcatEven(kI16, second, first), hn::ConcatOdd(kI16, second, first)};
  }
}

template <class T>
HWY_INLINE void storeTwo(uint8_t* row, ptrdiff_t unit, Words first, Words second) {
  if constexpr (sizeof(T) == 1) {
    // Nothing is limited here: a first sample of 256 would set the lowest bit of the second one.
    // Callers must pass bytes within 0 to 255.
    storeSamples<uint16_t>(row, unit, first | hn::ShiftLeft<8>(second));
  } else {
    hn::StoreInterleaved2(first, second, kI16, samplesAt<int16_t>(row, 2 * unit));
  }
}

template <class T>
HWY_INLINE Places<4> loadFour(const uint8_t* row, ptrdiff_t unit) {
  // Four bytes are one pair of words and four words are two, hence the factor sizeof(T).
  const auto [even, odd] = loadTwo<uint16_t>(row, sizeof(T) * unit).at;
  if constexpr (sizeof(T) == 1) {
    return {lowBytes(even), highBytes(even), lowBytes(odd), highBytes(odd)};
  } else {
    // The first loadTwo() took kWords pairs of words, which is only half of the units. Its even
    // lanes alternate between places 0 and 2 and its odd ones between 1 and 3, so a second split
    // by even and odd lanes separates all four.
    const auto [laterEven, laterOdd] = loadTwo<uint16_t>(row, 2 * unit + kWords).at;
    return {hn::ConcatEven(kI16, laterEven, even), hn::ConcatEven(kI16, laterOdd, odd),
            hn::ConcatOdd(kI16, laterEven, even), hn::ConcatOdd(kI16, laterOdd, odd)};
  }
}

/// Gives each block of packed bytes four units from either half of the vector, so that interleaving them within the
/// blocks leaves all in order.
HWY_INLINE Bytes halvesToBlocks(Bytes packed) {
  // With two blocks, packBytes() leaves units 0-3 and 4-7 of one place in lanes 0 and 1, and units
  // 8-11 and 12-15 in lanes 4 and 5. Taking lanes 0 and 4 first puts units 0-3 and 8-11 in the
  // first block, where the lower and upper interleaving of storeFour() part them into the first
  // and second stored vector.
  static constexpr int32_t kOfTwo[] = {0, 4, 2, 6, 1, 5, 3, 7};
  static constexpr int32_t kOfFour[] = {0, 8, 2, 10, 1, 9, 3, 11, 4, 12, 6, 14, 5, 13, 7, 15};
  if constexpr (kBlocks == 1) return packed;
  return moveInts(packed, kBlocks == 2 ? kOfTwo : kOfFour);
}

template <class T>
HWY_INLINE void storeFour(uint8_t* row, ptrdiff_t unit, const Places<4>& places) {
  const Words* const at = places.at;
  if constexpr (sizeof(T) == 1) {
    // Packing limits each sample to a byte, so values below 0 or above 255 are fine here.
    const Bytes even = halvesToBlocks(packBytes(at[0], at[2]));
    const Bytes odd = halvesToBlocks(packBytes(at[1], at[3]));
    const Words front = asWords(hn::InterleaveLower(kU8, even, odd));
    const Words back = asWords(hn::InterleaveUpper(kU8, even, odd));
    storeSamples<uint16_t>(row, 2 * unit, hn::InterleaveLower(kI16, front, back));
    storeSamples<uint16_t>(row, 2 * unit + kWords, hn::InterleaveUpper(kI16, front, back));
  } else {
    hn::StoreInterleaved4(at[0], at[1], at[2], at[3], kI16, samplesAt<int16_t>(row, 4 * unit));
  }
}

// Has as many bytes as a Words has lanes, so that three interleaved vectors are exactly kWords
// pixels.
inline constexpr hn::Rebind<uint8_t, decltype(kI16)> kBytePerWord;

HWY_INLINE RgbLanes load(Bgr, const InputRows& in, ptrdiff_t x) {
  hn::Vec<decltype(kBytePerWord)> b, g, r;
  hn::LoadInterleaved3(kBytePerWord, in[0] + 3 * x, b, g, r);
  return {hn::PromoteTo(kI16, b), hn::PromoteTo(kI16, g), hn::PromoteTo(kI16, r), words(kOpaque)};
}

HWY_INLINE void store(Bgr, const OutputRows& out, ptrdiff_t x, const RgbLanes& p) {
  // Demoting signed words to bytes saturates, which does the limiting. Alpha is dropped.
  hn::StoreInterleaved3(hn::DemoteTo(kBytePerWord, p.b), hn::DemoteTo(kBytePerWord, p.g),
                        hn::DemoteTo(kBytePerWord, p.r), kBytePerWord, out[0] + 3 * x);
}

HWY_INLINE RgbLanes load(Bgra, const InputRows& in, ptrdiff_t x) {
  const auto [b, g, r, a] = loadFour<uint8_t>(in[0], x).at;
  return {b, g, r, a};
}

HWY_INLINE void store(Bgra, const OutputRows& out, ptrdiff_t x, const RgbLanes& p) {
  storeFour<uint8_t>(out[0], x, {p.b, p.g, p.r, p.a});
}

/// Moves a field of `Bits` bits from bit `From` to bit `To` and clears all others.
template <int Bits, int From, int To>
HWY_INLINE Words moveField(Words v) {
  // The mask removes the neighbouring fields that the shift brings along. Moving 5 bits from bit 0
  // to bit 3 turns 31 into 248; the low bits stay zero rather than repeating the high ones.
  return shiftBits<From - To>(v) & words(((1 << Bits) - 1) << To);
}

template <int GreenBits>
HWY_INLINE RgbLanes load(RgbWord<GreenBits>, const InputRows& in, ptrdiff_t x) {
  const Words word = loadSamples<uint16_t>(kI16, in[0], x);
  return {moveField<5, 0, 3>(word), moveField<GreenBits, 5, 8 - GreenBits>(word), moveField<5, 5 + GreenBits, 3>(word),
          words(kOpaque)};
}

template <int GreenBits>
HWY_INLINE void store(RgbWord<GreenBits>, const OutputRows& out, ptrdiff_t x, const RgbLanes& p) {
  // Limiting must come before the fields are joined. A blue of 300 would shift to 37, which needs
  // six bits and would spill into green. Once limited it is at most 31, so blue needs no mask.
  const Words b = limit(p.b, 0, UINT8_MAX), g = limit(p.g, 0, UINT8_MAX), r = limit(p.r, 0, UINT8_MAX);
  storeSamples<uint16_t>(
      out[0], x, shiftBits<3>(b) | moveField<GreenBits, 8 - GreenBits, 5>(g) | moveField<5, 3, 5 + GreenBits>(r));
}

template <class Pixel, int First, int Second, int Third>
HWY_INLINE auto load(PackedWords<Pixel, First, Second, Third>, const InputRows& in, ptrdiff_t x) {
  using Lanes = std::conditional_t<std::is_same_v<Pixel, Rgb>, RgbLanes, YuvLanes>;
  const Places<4> places = loadFour<uint16_t>(in[0], x);
  // The fourth sample of a pixel is ignored, and alpha is kOpaque even though the others are
  // 16-bit samples.
  return Lanes{places.at[First], places.at[Second], places.at[Third], words(kOpaque)};
}

template <class Pixel, int First, int Second, int Third>
HWY_INLINE void store(PackedWords<Pixel, First, Second, Third>, const OutputRows& out, ptrdiff_t x, const auto& p) {
  // Binds by position, so this serves RgbLanes and YuvLanes alike. The alpha of the pixel is not
  // stored; the fourth place gets all bits set.
  const auto& [first, second, third, alpha] = p;
  Places<4> places;
  places.at[First] = first;
  places.at[Second] = second;
  places.at[Third] = third;
  places.at[3] = words(UINT16_MAX);
  storeFour<uint16_t>(out[0], x, places);
}

template <bool HasAlpha>
HWY_INLINE YuvLanes load(PackedYuv8<HasAlpha>, const InputRows& in, ptrdiff_t x) {
  const auto [cr, cb, y, a] = loadFour<uint8_t>(in[0], x).at;
  return {y, cb, cr, HasAlpha ? a : words(kOpaque)};
}

HWY_INLINE void store(Vuya, const OutputRows& out, ptrdiff_t x, const YuvLanes& p) {
  storeFour<uint8_t>(out[0], x, {p.cr, p.cb, p.y, p.a});
}

// Cb lies in the lower word of a pixel, Cr in the upper, and luma in both.
template <int Shift, uint32_t Fill>
HWY_INLINE YuvLanes load(PackedYuv10<Shift, Fill>, const InputRows& in, ptrdiff_t x) {
  const auto [lower, upper] = loadTwo<uint16_t>(in[0], x).at;
  // Luma straddles the words. With a Shift of 0 its low six bits are the top of the lower word and
  // its high four the bottom of the upper. Bits of Cr come along above bit 9, and the next shift
  // pushes them out.
  const Words y = shiftBits<10 + Shift>(lower) | hn::ShiftLeft<6 - Shift>(upper);
  return {hn::ShiftLeft<kSpareBitsOf10>(y), moveField<10, Shift, kSpareBitsOf10>(lower),
          moveField<10, 4 + Shift, kSpareBitsOf10>(upper), words(kOpaque)};
}

template <int Shift, uint32_t Fill>
HWY_INLINE void store(PackedYuv10<Shift, Fill>, const OutputRows& out, ptrdiff_t x, const YuvLanes& p) {
  // Rounding to ten bits saturates, so 65535 gives 1023 instead of wrapping to 0, and no component
  // can reach into the field of another.
  const Words y = toTenBits(p.y);
  storeTwo<uint16_t>(out[0], x,
                     hn::ShiftLeft<Shift>(toTenBits(p.cb)) | hn::ShiftLeft<10 + Shift>(y) | words(Fill & UINT16_MAX),
                     shiftBits<6 - Shift>(y) | hn::ShiftLeft<4 + Shift>(toTenBits(p.cr)) | words(Fill >> 16));
}

template <class T>
HWY_INLINE YuvLanes load(Planar444<T>, const InputRows& in, ptrdiff_t x) {
  return {loadSamples<T>(kI16, in[0], x), loadSamples<T>(kI16, in[1], x), loadSamples<T>(kI16, in[2], x),
          words(kOpaque)};
}

template <class T>
HWY_INLINE void store(Planar444<T>, const OutputRows& out, ptrdiff_t x, const YuvLanes& p) {
  storeSamples<T>(out[0], x, p.y);
  storeSamples<T>(out[1], x, p.cb);
  storeSamples<T>(out[2], x, p.cr);
}

template <class T>
HWY_INLINE ChromaLanes load(ChromaPlanes<T>, const InputRows& in, ptrdiff_t x) {
  return {loadSamples<T>(kI16, in[0], x), loadSamples<T>(kI16, in[1], x), words(0)};
}

template <class T>
HWY_INLINE void store(ChromaPlanes<T>, const OutputRows& out, ptrdiff_t x, const ChromaLanes& p) {
  // Borrows the three-plane store by position: Cb goes to the first row, Cr to the second and the
  // correction to the third. The alpha is only there to complete the argument.
  store(Planar444<T>(), out, x, {p.cb, p.cr, p.correction, words(kOpaque)});
}

// The layouts below are indexed by pixel pair.

template <class T, int Y0, int Cb, int Y1, int Cr>
HWY_INLINE PairLanes load(Packed422<T, Y0, Cb, Y1, Cr>, const InputRows& in, ptrdiff_t pair) {
  const Places<4> places = loadFour<T>(in[0], pair);
  return {places.at[Y0], places.at[Y1], {places.at[Cb], places.at[Cr], words(0)}};
}

template <class T, int Y0, int Cb, int Y1, int Cr>
HWY_INLINE void store(Packed422<T, Y0, Cb, Y1, Cr>, const OutputRows& out, ptrdiff_t pair, const PairLanes& p) {
  // Starts out unset, so the four places of the layout must be a permutation of 0 to 3.
  Places<4> places;
  places.at[Y0] = p.y0;
  places.at[Cb] = p.chroma.cb;
  places.at[Y1] = p.y1;
  places.at[Cr] = p.chroma.cr;
  storeFour<T>(out[0], pair, places);
}

HWY_INLINE PairLanes load(SemiPlanar422, const InputRows& in, ptrdiff_t pair) {
  const auto [y0, y1] = loadTwo<uint16_t>(in[0], pair).at;
  // A pair has one Cb and one Cr side by side, so the chroma row takes the same index as the luma
  // row.
  const auto [cb, cr] = loadTwo<uint16_t>(in[1], pair).at;
  return {y0, y1, {cb, cr, words(0)}};
}

HWY_INLINE void store(SemiPlanar422, const OutputRows& out, ptrdiff_t pair, const PairLanes& p) {
  storeTwo<uint16_t>(out[0], pair, p.y0, p.y1);
  storeTwo<uint16_t>(out[1], pair, p.chroma.cb, p.chroma.cr);
}

template <class T>
HWY_INLINE PairLanes load(Planar422<T>, const InputRows& in, ptrdiff_t pair) {
  const auto [y0, y1] = loadTwo<T>(in[0], pair).at;
  return {y0, y1, {loadSamples<T>(kI16, in[1], pair), loadSamples<T>(kI16, in[2], pair), words(0)}};
}

template <class T>
HWY_INLINE void store(Planar422<T>, const OutputRows& out, ptrdiff_t pair, const PairLanes& p) {
  // Luma of 8 bits must already be within a byte, since storeTwo() does not limit it, whereas the
  // chroma below is limited.
  storeTwo<T>(out[0], pair, p.y0, p.y1);
  storeSamples<T>(out[1], pair, p.chroma.cb);
  storeSamples<T>(out[2], pair, p.chroma.cr);
}

HWY_INLINE PairLanes load(Corrected422, const InputRows& in, ptrdiff_t pair) {
  const PairLanes p = load(Planar422<uint8_t>(), in, pair);
  const auto [first, second] = loadTwo<uint8_t>(in[3], pair).at;
  // A byte equal to kCentre leaves luma as it is. One that is ten above it takes 250 to 255, as
  // the sum of 260 is limited.
  return {limit(p.y0 + centred<uint8_t>(first), 0, UINT8_MAX), limit(p.y1 + centred<uint8_t>(second), 0, UINT8_MAX),
          p.chroma};
}

HWY_INLINE void store(Corrected422, const OutputRows& out, ptrdiff_t pair, const PairLanes& p) {
  store(Planar422<uint8_t>(), out, pair, p);
  storeSamples<uint8_t>(out[3], pair, p.chroma.correction);
}

}  // namespace pixconv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
#endif
