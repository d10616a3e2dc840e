#pragma once

// What happens to a pixel between its load and its store. Each formula is a function object that is made once per row
// from the stage's constants, which it copies so that they can stay in registers.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pixconv/kernels/pixel_layouts.h"

namespace pixconv {

// Video levels of 8-bit samples; those of 16-bit samples are 256 times as high.
inline constexpr int kBlack = 16;
inline constexpr int kWhite = 235;
inline constexpr int kChromaPeak = 240;

inline constexpr int kWideCentre = kCentre<uint16_t>;
inline constexpr int kWideLumaRange = (kWhite - kBlack) << 8;
inline constexpr int kWideChromaRange = (kChromaPeak - kBlack) << 8;

/// The base of the formulas that have no constants.
struct Fixed {
  Fixed(const KernelConstants&) {}
};

struct Unchanged : Fixed {
  auto operator()(auto pixel) const { return pixel; }
};

template <class First, class Second>
struct Then {
  First first;
  Second second;

  explicit Then(const KernelConstants& constants) : first{constants}, second{constants} {}
  auto operator()(auto pixel) const { return second(first(pixel)); }
};

/// Applies `Map` to the three colours and carries alpha.
template <int (*Map)(int)>
struct EachColour : Fixed {
  Rgb operator()(Rgb p) const { return {Map(p.b), Map(p.g), Map(p.r), p.a}; }
};

// Between the video range and the full range of RGB, in Q7 one way and Q8 the other. The offsets include the rounding.
inline constexpr int kExpansionGain = 149, kExpansionOffset = 2320;
inline constexpr int kCompressionGain = 220, kCompressionOffset = 4224;

constexpr int expandRange(int c) { return saturate<uint8_t>((kExpansionGain * c - kExpansionOffset) >> 7); }
constexpr int compressRange(int c) { return (kCompressionGain * c + kCompressionOffset) >> 8; }
using ToFullRange = EachColour<expandRange>;
using ToVideoRange = EachColour<compressRange>;
using WidenRgb = EachColour<normalise<uint8_t, uint16_t>>;

/// Moves `c` toward `level` as alpha falls.
constexpr int weighByAlpha(int c, int alpha, int level, int rounding) {
  return ((c - level) * (alpha + 1) + (level << 8) + rounding) >> 8;
}

template <int Black>
struct PremultiplyRgb : Fixed {
  Rgb operator()(Rgb p) const {
    const auto weigh = [&](int c) { return weighByAlpha(c, p.a, Black, 128); };
    return {weigh(p.b), weigh(p.g), weigh(p.r)};
  }
};

struct PremultiplyYuv : Fixed {
  Yuv operator()(Yuv p) const {
    const auto weigh = [&](int c, int level) { return weighByAlpha(c, p.a, level, level); };
    return {weigh(p.y, kBlack), weigh(p.cb, kCentre<uint8_t>), weigh(p.cr, kCentre<uint8_t>)};
  }
};

struct LimitLuma : Fixed {
  YuvPair operator()(YuvPair p) const {
    return {std::clamp(p.y0, kBlack, kWhite), std::clamp(p.y1, kBlack, kWhite), p.chroma};
  }
};

/// Rounds to ten bits that stay at the top of their words.
struct RoundToUpperTenBits : Fixed {
  YuvPair operator()(YuvPair p) const {
    const auto round = [](int sample) { return fromTenBits(toTenBits(sample)); };
    return {round(p.y0), round(p.y1), {round(p.chroma.cb), round(p.chroma.cr)}};
  }
};

// RGB to YUV.

constexpr int multiplyHigh(int a, int b) { return a * b >> 16; }

constexpr int weighLuma(const LumaWeights& w, Rgb p) {
  return (w.red * p.r + w.green * p.g + w.blue * p.b + w.rounding) >> 15;
}

constexpr Rgb centred(Rgb p) { return {p.b - kWideCentre, p.g - kWideCentre, p.r - kWideCentre}; }

struct FullRgbToYuv8 {
  RgbToYuvBlock block;

  explicit FullRgbToYuv8(const KernelConstants& constants) : block(constants.matrix->fromFullRange) {}
  Yuv operator()(Rgb p) const {
    const int y = weighLuma(block.luma, p);
    const int fullLuma = (y << 7) + multiplyHigh(y << 7, kLumaReexpansion);
    const auto chroma = [&](int colour, int scale) {
      return roundTo<uint8_t, 5>(multiplyHigh((colour << 7) - fullLuma, scale) + (kCentre<uint8_t> << 5));
    };
    return {y + kBlack, chroma(p.b, block.cbScale), chroma(p.r, block.crScale)};
  }
};

struct VideoRgbToYuv8 {
  RgbToYuvBlock block;

  explicit VideoRgbToYuv8(const KernelConstants& constants) : block(constants.matrix->fromVideoRange) {}
  Yuv operator()(Rgb p) const {
    const int y = weighLuma(block.luma, p);
    const auto chroma = [&](int colour, int scale) {
      return roundTo<uint8_t, 1>(multiplyHigh((colour - y) << 2, scale) + (kCentre<uint8_t> << 1));
    };
    return {y, chroma(p.b, block.cbScale), chroma(p.r, block.crScale)};
  }
};

struct FullRgbToYuv16 {
  LumaWeights luma;
  WideChromaWeights cb, cr;

  explicit FullRgbToYuv16(const KernelConstants& constants)
      : luma(constants.matrix->fromFullRange.luma), cb(constants.matrix->wideCb), cr(constants.matrix->wideCr) {}
  Yuv operator()(Rgb pixel) const {
    const Rgb p = centred(pixel);
    const int y = weighLuma(luma, p) + kFullRangeWeightSum;
    const auto chroma = [&](int colour, const WideChromaWeights& w) {
      return saturate<int16_t>((w.colour * colour + w.luma * (y - kWideCentre) + w.constant) >> 15) + kWideCentre;
    };
    return {y + (kBlack << 8), chroma(p.b, cb), chroma(p.r, cr)};
  }
};

struct VideoRgbToYuv16 : VideoRgbToYuv8 {
  using VideoRgbToYuv8::VideoRgbToYuv8;
  Yuv operator()(Rgb pixel) const {
    const Rgb p = centred(pixel);
    const int y = weighLuma(block.luma, p);
    const auto chroma = [&](int colour, int scale) { return roundTo<int16_t, 15>(scale * (colour - y)) + kWideCentre; };
    return {y + kWideCentre, chroma(p.b, block.cbScale), chroma(p.r, block.crScale)};
  }
};

// YUV to RGB of the same depth.

template <class T>
struct YuvToFullRgb {
  YuvToRgbBlock block;

  explicit YuvToFullRgb(const KernelConstants& constants) : block(constants.matrix->toFullRange) {}
  Rgb operator()(Yuv p) const {
    // Working around the centre keeps the 16-bit sums within 32 bits.
    constexpr int kOffset = kFullRangeRounding - (kBlack << (kBits<T> - 8)) * kLumaGain - (kCentre<T> << 14);
    const int luma = p.y * kLumaGain + kOffset;
    const int cb = p.cb - kCentre<T>;
    const int cr = p.cr - kCentre<T>;
    const auto colour = [&](int chromaTerm) { return saturate<T>(((luma + chromaTerm) >> 14) + kCentre<T>); };
    return {colour(2 * block.cbToBlue * cb), colour(block.cbToGreen * cb + block.crToGreen * cr),
            colour(block.crToRed * cr)};
  }
};

template <class T>
struct YuvToVideoRgb {
  YuvToRgbBlock block;

  explicit YuvToVideoRgb(const KernelConstants& constants) : block(constants.matrix->toVideoRange) {}
  Rgb operator()(Yuv p) const {
    constexpr int kRounding = 1 << 13;
    constexpr int kGreenRounding = sizeof(T) == 1 ? kVideoGreenRounding : kRounding;
    const int cb = p.cb - kCentre<T>;
    const int cr = p.cr - kCentre<T>;
    const auto colour = [&](int chromaTerm) { return saturate<T>(p.y + (chromaTerm >> 14)); };
    return {colour(block.cbToBlue * cb + kRounding),
            colour(block.cbToGreen * cb + block.crToGreen * cr + kGreenRounding),
            colour(block.crToRed * cr + kRounding)};
  }
};

// From one YUV standard to the other.

/// Changes `In` chroma, widened to `Out` first, and works out the luma correction.
template <class In, class Out>
struct Rematrix {
  MatrixChange change;

  explicit Rematrix(const KernelConstants& constants) : change(*constants.change) {}

  Chroma operator()(Chroma p) const {
    const int cb = normalise<In, Out>(p.cb) - kCentre<Out>;
    const int cr = normalise<In, Out>(p.cr) - kCentre<Out>;
    const int newCb = changed(cb, weigh(change.cb, cb, cr));
    const int newCr = changed(cr, weigh(change.cr, cb, cr));
    const int lumaSum = change.lumaFromNewChroma ? weigh(change.luma, newCb, newCr) : weigh(change.luma, cb, cr);
    return {saturate<Out>(newCb + kCentre<Out>), saturate<Out>(newCr + kCentre<Out>), (lumaSum >> 9) + kCentre<Out>};
  }

  Yuv operator()(Yuv p) const {
    const Chroma chroma = (*this)(Chroma{p.cb, p.cr});
    return {saturate<Out>(p.y + chroma.correction - kCentre<Out>), chroma.cb, chroma.cr, p.a};
  }

  YuvPair operator()(YuvPair p) const { return {p.y0, p.y1, (*this)(p.chroma)}; }

 private:
  static int weigh(const ChromaWeights& w, int cb, int cr) { return w.cb * cb + w.cr * cr + w.rounding; }

  // Both depths are defined by 16-bit lanes: at 8 bits the sum saturates, at 16 bits the result does.
  static int changed(int chroma, int sum) {
    return sizeof(Out) == 1 ? chroma + (saturate<int16_t>(sum) >> 11) : saturate<int16_t>(chroma + (sum >> 11));
  }
};
using Rematrix8 = Rematrix<uint8_t, uint8_t>;

// Floating point. The order of the operations and their precision are part of the result.

/// Adds `zero` to a value on the 16-bit scale, rounds, and limits to the video range; not a number gives `zero`.
inline int floatToSample(float scaled, int zero, int peak) {
  if (std::isnan(scaled)) return zero;
  return int(std::clamp(float(double{scaled} + (zero + 0.5)), float{kBlack << 8}, float(peak << 8)));
}

inline int floatToLuma(float luma) { return floatToSample(luma * kWideLumaRange, kBlack << 8, kWhite); }
inline int floatToChroma(float scaled) { return floatToSample(scaled, kWideCentre, kChromaPeak); }
inline float lumaToFloat(int luma) { return float((luma - (kBlack << 8)) * (1.0 / kWideLumaRange)); }

struct FloatYuvToYuv : Fixed {
  Yuv operator()(FloatPixel p) const {
    const auto [cr, cb, y] = p;
    return {floatToLuma(y), floatToChroma(cb * kWideChromaRange), floatToChroma(cr * kWideChromaRange)};
  }
};

struct YuvToFloatYuv : Fixed {
  FloatPixel operator()(Yuv p) const {
    const auto chroma = [](int sample) { return float((sample - kWideCentre) * (1.0 / kWideChromaRange)); };
    return {chroma(p.cr), chroma(p.cb), lumaToFloat(p.y)};
  }
};

struct FloatRgbToYuv {
  FloatRgbToYuvBlock block;

  explicit FloatRgbToYuv(const KernelConstants& constants) : block(constants.matrix->fromFloat) {}
  Yuv operator()(FloatPixel p) const {
    const auto [b, g, r] = p;
    const float luma = (block.green * g + block.red * r) + block.blue * b;
    return {floatToLuma(luma), floatToChroma((b - luma) * block.cbScale), floatToChroma((r - luma) * block.crScale)};
  }
};

struct YuvToFloatRgb {
  FloatYuvToRgbBlock block;

  explicit YuvToFloatRgb(const KernelConstants& constants) : block(constants.matrix->toFloat) {}
  FloatPixel operator()(Yuv p) const {
    const float y = lumaToFloat(p.y);
    const auto cb = float(p.cb - kWideCentre);
    const auto cr = float(p.cr - kWideCentre);
    return {y + block.cbToBlue * cb, y - (block.crToGreen * cr + block.cbToGreen * cb), y + block.crToRed * cr};
  }
};

}  // namespace pixconv
