// The formulas of pixconv/kernels/pixel_arithmetic.h in 16-bit lanes. The first argument is the plain formula, which
// holds the constants. 8-bit results are left for the store to limit.

#include "pixconv/kernels/pixel_arithmetic.h"
#include "pixconv/kernels/vector/layouts.h"

#if defined(PIXCONV_VECTOR_ARITHMETIC_H) == defined(HWY_TARGET_TOGGLE)
#ifdef PIXCONV_VECTOR_ARITHMETIC_H
#undef PIXCONV_VECTOR_ARITHMETIC_H
#else
#define PIXCONV_VECTOR_ARITHMETIC_H
#endif

#if PIXCONV_HAS_VECTOR_FORMS
// The type of the formula picks a `convert`, which maps whole vectors of samples to vectors of
// results, so `Then` can string formulas together. Products that fit 16 bits stay in words; larger
// ones are summed by `weigh` in 32 bits and brought back by `narrow`. The lanes are signed, so
// 16-bit samples are centred before such products and uncentred afterwards.
HWY_BEFORE_NAMESPACE();
namespace pixconv::HWY_NAMESPACE {

HWY_INLINE auto convert(const Unchanged&, const auto& p) { return p; }

template <class First, class Second>
HWY_INLINE auto convert(const Then<First, Second>& formula, const auto& p) {
  return convert(formula.second, convert(formula.first, p));
}

HWY_INLINE RgbLanes eachColour(const RgbLanes& p, auto map) { return {map(p.b), map(p.g), map(p.r), p.a}; }

HWY_INLINE RgbLanes convert(const ToFullRange&, const RgbLanes& p) {
  // The product is read as unsigned and the subtraction stops at zero, so levels below black
  // become 0 instead of wrapping round to bright ones.
  return eachColour(p, [](Words c) HWY_ATTR {
    return shiftBits<7>(
        asWords(hn::SaturatedSub(asUnsigned(c * words(kExpansionGain)), asUnsigned(words(kExpansionOffset)))));
  });
}

HWY_INLINE RgbLanes convert(const ToVideoRange&, const RgbLanes& p) {
  return eachColour(
      p, [](Words c) HWY_ATTR { return highBytes(c * words(kCompressionGain) + words(kCompressionOffset)); });
}

HWY_INLINE RgbLanes convert(const WidenRgb&, const RgbLanes& p) {
  return eachColour(p, [](Words c) HWY_ATTR { return hn::ShiftLeft<8>(c); });
}

// Adding 1 to alpha makes 255 a factor of exactly 256, which taking the high byte undoes. With
// level 128, alpha 127 and rounding 128, a sample of 200 gives 72 * 128 + 32896 = 42112, whose
// high byte is 164. Single terms may wrap, but the total fits 16 unsigned bits.
HWY_INLINE Words weighByAlpha(Words c, Words alpha, int level, int rounding) {
  return highBytes((c - words(level)) * (alpha + words(1)) + words((level << 8) + rounding));
}

template <int Black>
HWY_INLINE RgbLanes convert(const PremultiplyRgb<Black>&, const RgbLanes& p) {
  return eachColour({p.b, p.g, p.r, words(kOpaque)},
                    [&](Words c) HWY_ATTR { return weighByAlpha(c, p.a, Black, 128); });
}

HWY_INLINE YuvLanes convert(const PremultiplyYuv&, const YuvLanes& p) {
  // Rounding by the level itself leaves exactly `level` at alpha 0: the sum is then level * 256 +
  // c, and c is below 256.
  const auto toward = [&](Words c, int level) HWY_ATTR { return weighByAlpha(c, p.a, level, level); };
  return {toward(p.y, kBlack), toward(p.cb, kCentre<uint8_t>), toward(p.cr, kCentre<uint8_t>), words(kOpaque)};
}

HWY_INLINE PairLanes convert(const LimitLuma&, const PairLanes& p) {
  return {limit(p.y0, kBlack, kWhite), limit(p.y1, kBlack, kWhite), p.chroma};
}

HWY_INLINE PairLanes convert(const RoundToUpperTenBits&, const PairLanes& p) {
  const auto round = [](Words samples) HWY_ATTR { return hn::ShiftLeft<kSpareBitsOf10>(toTenBits(samples)); };
  return {round(p.y0), round(p.y1), {round(p.chroma.cb), round(p.chroma.cr), p.chroma.correction}};
}

// RGB to YUV.

HWY_INLINE Words weighLuma(const LumaWeights& w, const RgbLanes& p) {
  return narrow<15>(weigh(p.r, w.red, p.g, w.green) + weigh(p.b, w.blue, words(1), w.rounding));
}

HWY_INLINE RgbLanes centred(const RgbLanes& p) {
  return eachColour(p, [](Words c) HWY_ATTR { return centred<uint16_t>(c); });
}

/// An 8-bit chroma sample from a colour difference whose product with `scale` has `Bits` bits to spare.
template <int Bits>
HWY_INLINE Words scaleDifference(Words difference, int scale) {
  // The constant brings in the centre and a half before the last shift. In the full-range form a
  // difference of 10 arrives as 1280; a scale of 16384 makes it 320, and (320 + 4112) >> 5 is 138,
  // ten above neutral.
  return hn::ShiftRight<Bits>(hn::MulHigh(difference, words(scale)) +
                              words((kCentre<uint8_t> << Bits) + (1 << (Bits - 1))));
}

HWY_INLINE YuvLanes convert(const FullRgbToYuv8& formula, const RgbLanes& p) {
  const Words y = weighLuma(formula.block.luma, p);
  // Luma has to be stretched to the range of the colours before it is subtracted from them. All
  // are held times 128, and 255 * 128 = 32640 still fits a signed word.
  const Words fullLuma = hn::ShiftLeft<7>(y) + hn::MulHigh(hn::ShiftLeft<7>(y), words(kLumaReexpansion));
  return {y + words(kBlack), scaleDifference<5>(hn::ShiftLeft<7>(p.b) - fullLuma, formula.block.cbScale),
          scaleDifference<5>(hn::ShiftLeft<7>(p.r) - fullLuma, formula.block.crScale), words(kOpaque)};
}

HWY_INLINE YuvLanes convert(const VideoRgbToYuv8& formula, const RgbLanes& p) {
  const Words y = weighLuma(formula.block.luma, p);
  return {y, scaleDifference<1>(hn::ShiftLeft<2>(p.b - y), formula.block.cbScale),
          scaleDifference<1>(hn::ShiftLeft<2>(p.r - y), formula.block.crScale), words(kOpaque)};
}

HWY_INLINE YuvLanes convert(const FullRgbToYuv16& formula, const RgbLanes& pixels) {
  const RgbLanes p = centred(pixels);
  // Centring took 32768 off each colour, which after the shift by 15 lowers the sum by the total
  // of the weights; this puts it back. The result may pass 32767 and wrap, so chroma centres it
  // again.
  const Words y = weighLuma(formula.luma, p) + words(kFullRangeWeightSum);
  const auto chroma = [&](Words colour, const WideChromaWeights& w) HWY_ATTR {
    return uncentred<uint16_t>(narrow<15>(weigh(colour, w.colour, centred<uint16_t>(y), w.luma) + w.constant));
  };
  return {y + words(kBlack << 8), chroma(p.b, formula.cb), chroma(p.r, formula.cr), words(kOpaque)};
}

HWY_INLINE YuvLanes convert(const VideoRgbToYuv16& formula, const RgbLanes& pixels) {
  const RgbLanes p = centred(pixels);
  const Words y = weighLuma(formula.block.luma, p);
  // The difference of two 16-bit samples can need 17 bits, so each is multiplied apart in 32 bits;
  // the centring of both cancels.
  const auto chroma = [&](Words colour, int scale)
                          HWY_ATTR { return uncentred<uint16_t>(narrowRounded<15>(weigh(colour, scale, y, -scale))); };
  return {uncentred<uint16_t>(y), chroma(p.b, formula.block.cbScale), chroma(p.r, formula.block.crScale),
          words(kOpaque)};
}

// YUV to RGB of the same depth.

/// What must be taken from samples for them to fit signed words.
template <class T>
inline constexpr int kWordBias = sizeof(T) == 1 ? 0 : kCentre<T>;

template <class T>
HWY_INLINE RgbLanes convert(const YuvToFullRgb<T>& formula, const YuvLanes& p) {
  constexpr int kBlackLevel = kBlack << (kBits<T> - 8);
  // 8-bit luma still fits with black taken off, which leaves nothing to add to the products.
  constexpr int kZero = sizeof(T) == 1 ? kBlackLevel : kWordBias<T>;
  const YuvToRgbBlock& block = formula.block;
  // For 16-bit samples 32768 comes off rather than black, and the constant makes up the gap times
  // the gain. It also lowers the result by 32768, so that 0 to 65535 fits signed words when
  // narrowed; `colour` adds that back.
  const Sums luma = weigh(p.y - words(kZero), kLumaGain, words(1), kFullRangeRounding) +
                    ((kZero - kBlackLevel) * kLumaGain - (kWordBias<T> << 14));
  const Words cb = centred<T>(p.cb), cr = centred<T>(p.cr);
  const auto colour = [&](Sums chromaTerm) HWY_ATTR { return narrow<14>(luma + chromaTerm) + words(kWordBias<T>); };
  // Blue counts cb twice because at 14 fractional bits a signed word ends just below 2. `cbToBlue`
  // thus holds half the factor here, unlike in the video-range form.
  return {colour(weigh(cb, block.cbToBlue, cb, block.cbToBlue)),
          colour(weigh(cb, block.cbToGreen, cr, block.crToGreen)), colour(weigh(cb, 0, cr, block.crToRed)),
          words(kOpaque)};
}

template <class T>
HWY_INLINE RgbLanes convert(const YuvToVideoRgb<T>& formula, const YuvLanes& p) {
  constexpr int kOne = 1 << 14;
  constexpr int kGreenRounding = sizeof(T) == 1 ? kVideoGreenRounding : kOne / 2;
  const YuvToRgbBlock& block = formula.block;
  // Luma has weight one, so the bias taken from it comes through unscaled and can simply be added
  // back.
  const Sums luma = weigh(p.y - words(kWordBias<T>), kOne, words(1), kOne / 2);
  const Words cb = centred<T>(p.cb), cr = centred<T>(p.cr);
  const auto colour = [&](int ofCb, int ofCr, int rounding) HWY_ATTR {
    return narrow<14>(luma + weigh(cb, ofCb, cr, ofCr) + (rounding - kOne / 2)) + words(kWordBias<T>);
  };
  return {colour(block.cbToBlue, 0, kOne / 2), colour(block.cbToGreen, block.crToGreen, kGreenRounding),
          colour(0, block.crToRed, kOne / 2), words(kOpaque)};
}

// From one YUV standard to the other.

template <class In, class Out>
HWY_INLINE ChromaLanes convert(const Rematrix<In, Out>& formula, const ChromaLanes& p) {
  const MatrixChange& change = formula.change;
  const auto sum = [](const ChromaWeights& w, Words cb, Words cr)
                       HWY_ATTR { return weigh(cb, w.cb, cr, w.cr) + w.rounding; };
  // The weights give the amount to add to the chroma, in 1/2048: a sum of 4096 adds 2. 8-bit
  // results may overshoot until the store limits them. 16-bit ones have no room for that, so the
  // addition must saturate.
  const auto changed = [](Words chroma, Sums amount) HWY_ATTR {
    return sizeof(Out) == 1 ? chroma + hn::ShiftRight<11>(narrow<0>(amount))
                            : hn::SaturatedAdd(chroma, narrow<11>(amount));
  };
  const Words cb = centred<Out>(hn::ShiftLeft<kBits<Out> - kBits<In>>(p.cb));
  const Words cr = centred<Out>(hn::ShiftLeft<kBits<Out> - kBits<In>>(p.cr));
  const Words newCb = changed(cb, sum(change.cb, cb, cr));
  const Words newCr = changed(cr, sum(change.cr, cb, cr));
  // The shift is 9 here, so the luma weights count in 1/512.
  const Sums luma = change.lumaFromNewChroma ? sum(change.luma, newCb, newCr) : sum(change.luma, cb, cr);
  return {uncentred<Out>(newCb), uncentred<Out>(newCr), uncentred<Out>(narrow<9>(luma))};
}

HWY_INLINE YuvLanes convert(const Rematrix8& formula, const YuvLanes& p) {
  // The zero only fills the place of the correction, which is computed afresh and not read.
  const ChromaLanes chroma = convert(formula, ChromaLanes{p.cb, p.cr, words(0)});
  return {p.y + centred<uint8_t>(chroma.correction), chroma.cb, chroma.cr, p.a};
}

HWY_INLINE PairLanes convert(const Rematrix8& formula, const PairLanes& p) {
  return {p.y0, p.y1, convert(formula, p.chroma)};
}

}  // namespace pixconv::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif
#endif
