#pragma once

// How pixels, and the pixel pairs of 4:2:2, lie in their rows: one load and one store for each layout.

#include <cstdint>
#include <limits>

#include "pixconv/kernels/row_job.h"
#include "pixconv/kernels/samples.h"

namespace pixconv {

/// Layouts without alpha load it as 8-bit opaque; those deeper than 8 bits always store it opaque.
inline constexpr int kOpaque = 255;

struct Rgb {
  int b, g, r, a = kOpaque;
};

struct Yuv {
  int y, cb, cr, a = kOpaque;
};

/// B, G, R or Cr, Cb, Y.
using FloatPixel = std::array<float, 3>;

struct Chroma {
  int cb, cr;
  int correction = 0;  ///< What a matrix change adds to luma, biased by the sample centre.
};

struct YuvPair {
  int y0, y1;
  Chroma chroma;
};

/// B, G, R bytes and, with four channels, alpha.
template <int Channels>
struct PackedRgb8 {
  static Rgb load(const InputRows& in, int x) {
    const uint8_t* pixel = in[0] + Channels * x;
    return {pixel[0], pixel[1], pixel[2], Channels == 4 ? pixel[3] : kOpaque};
  }
  static void store(const OutputRows& out, int x, Rgb value) {
    uint8_t* pixel = out[0] + Channels * x;
    pixel[0] = uint8_t(value.b);
    pixel[1] = uint8_t(value.g);
    pixel[2] = uint8_t(value.r);
    if constexpr (Channels == 4) pixel[3] = uint8_t(value.a);
  }
};
using Bgr = PackedRgb8<3>;
using Bgra = PackedRgb8<4>;

/// A word with five bits of blue, `GreenBits` of green and five of red. Fields are truncated and widened with zeros.
template <int GreenBits>
struct RgbWord {
  static constexpr int kRedShift = 5 + GreenBits;

  static Rgb load(const InputRows& in, int x) {
    const int word = loadSample<uint16_t>(in[0], x);
    return {uint8_t(word << 3), uint8_t(word >> 5 << (8 - GreenBits)), uint8_t(word >> kRedShift << 3)};
  }
  static void store(const OutputRows& out, int x, Rgb value) {
    storeSample<uint16_t>(out[0], x, value.b >> 3 | value.g >> (8 - GreenBits) << 5 | value.r >> 3 << kRedShift);
  }
};
using Rgb555 = RgbWord<5>;
using Rgb565 = RgbWord<6>;

/// Four words to a pixel: the three components of `Pixel` at the given places, then alpha.
template <class Pixel, int First, int Second, int Third>
struct PackedWords {
  static Pixel load(const InputRows& in, int x) {
    const auto word = [&](int place) { return loadSample<uint16_t>(in[0], 4 * x + place); };
    return {word(First), word(Second), word(Third)};
  }
  static void store(const OutputRows& out, int x, Pixel value) {
    const auto [first, second, third, alpha] = value;
    storeSample<uint16_t>(out[0], 4 * x + First, first);
    storeSample<uint16_t>(out[0], 4 * x + Second, second);
    storeSample<uint16_t>(out[0], 4 * x + Third, third);
    storeSample<uint16_t>(out[0], 4 * x + 3, std::numeric_limits<uint16_t>::max());
  }
};
using Bgra16 = PackedWords<Rgb, 0, 1, 2>;
using Uyva16 = PackedWords<Yuv, 1, 0, 2>;

/// Cr, Cb, Y and alpha bytes; without `HasAlpha` the fourth byte is not read.
template <bool HasAlpha>
struct PackedYuv8 {
  static Yuv load(const InputRows& in, int x) {
    const Rgb bytes = Bgra::load(in, x);
    return {bytes.r, bytes.g, bytes.b, HasAlpha ? bytes.a : kOpaque};
  }
  static void store(const OutputRows& out, int x, Yuv value) {
    Bgra::store(out, x, {value.cr, value.cb, value.y, value.a});
  }
};
using Vuya = PackedYuv8<true>;
using Vuy4 = PackedYuv8<false>;

/// Ten bits each of Cb, Y and Cr from bit `Shift` up; the two other bits are written from `Fill`.
template <int Shift, uint32_t Fill>
struct PackedYuv10 {
  static Yuv load(const InputRows& in, int x) {
    const uint32_t bits = loadSample<uint32_t>(in[0], x) >> Shift;
    return {fromTenBits(bits >> 10), fromTenBits(bits), fromTenBits(bits >> 20)};
  }
  static void store(const OutputRows& out, int x, Yuv value) {
    const uint32_t bits = toTenBits(value.cb) | toTenBits(value.y) << 10 | toTenBits(value.cr) << 20;
    storeSample<uint32_t>(out[0], x, bits << Shift | Fill);
  }
};
using Y410Word = PackedYuv10<0, 3u << 30>;
using V410Word = PackedYuv10<2, 0>;

/// Three floats and alpha.
struct PackedFloats {
  static FloatPixel load(const InputRows& in, int x) { return loadSample<FloatPixel>(in[0] + 16 * x, 0); }
  static void store(const OutputRows& out, int x, FloatPixel value) {
    storeSample<FloatPixel>(out[0] + 16 * x, 0, value);
    storeSample<float>(out[0], 4 * x + 3, 1.0f);
  }
};

template <class T>
struct Planar444 {
  static Yuv load(const InputRows& in, int x) {
    return {loadSample<T>(in[0], x), loadSample<T>(in[1], x), loadSample<T>(in[2], x)};
  }
  static void store(const OutputRows& out, int x, Yuv value) {
    storeSample<T>(out[0], x, value.y);
    storeSample<T>(out[1], x, value.cb);
    storeSample<T>(out[2], x, value.cr);
  }
};

/// Reads the rows Cb and Cr; writes the rows Cb, Cr and luma correction.
template <class T>
struct ChromaPlanes {
  static Chroma load(const InputRows& in, int x) { return {loadSample<T>(in[0], x), loadSample<T>(in[1], x)}; }
  static void store(const OutputRows& out, int x, Chroma value) {
    Planar444<T>::store(out, x, {value.cb, value.cr, value.correction});
  }
};

// The layouts below are indexed by pixel pair. `loadLuma` reads the first pixel of a pair and nothing beyond it.

/// The four samples of a pair side by side, at the given places.
template <class T, int Y0, int Cb, int Y1, int Cr>
struct Packed422 {
  static int loadLuma(const InputRows& in, int pair) { return loadSample<T>(in[0], 4 * pair + Y0); }
  static YuvPair load(const InputRows& in, int pair) {
    const auto sample = [&](int place) { return loadSample<T>(in[0], 4 * pair + place); };
    return {sample(Y0), sample(Y1), {sample(Cb), sample(Cr)}};
  }
  static void store(const OutputRows& out, int pair, YuvPair value) {
    storeSample<T>(out[0], 4 * pair + Y0, value.y0);
    storeSample<T>(out[0], 4 * pair + Cb, value.chroma.cb);
    storeSample<T>(out[0], 4 * pair + Y1, value.y1);
    storeSample<T>(out[0], 4 * pair + Cr, value.chroma.cr);
  }
  /// An odd row ends in half a pair: its first two samples, the last pixel's luma and Cb.
  static void storeHalf(const OutputRows& out, int pair, YuvPair value) {
    static_assert(Y0 < 2 && Cb < 2);
    storeSample<T>(out[0], 4 * pair + Y0, value.y0);
    storeSample<T>(out[0], 4 * pair + Cb, value.chroma.cb);
  }
};
template <class T>
using Yuyv = Packed422<T, 0, 1, 2, 3>;
template <class T>
using Uyvy = Packed422<T, 1, 0, 3, 2>;

/// A row of 16-bit luma and a row of interleaved Cb and Cr.
struct SemiPlanar422 {
  static int loadLuma(const InputRows& in, int pair) { return loadSample<uint16_t>(in[0], 2 * pair); }
  static YuvPair load(const InputRows& in, int pair) {
    const auto sample = [&](int row, int place) { return loadSample<uint16_t>(in[row], 2 * pair + place); };
    return {sample(0, 0), sample(0, 1), {sample(1, 0), sample(1, 1)}};
  }
  /// The chroma row holds whole pairs only, so an odd last pixel has its luma alone.
  static void storeHalf(const OutputRows& out, int pair, YuvPair value) {
    storeSample<uint16_t>(out[0], 2 * pair, value.y0);
  }
  static void store(const OutputRows& out, int pair, YuvPair value) {
    storeSample<uint16_t>(out[0], 2 * pair, value.y0);
    storeSample<uint16_t>(out[0], 2 * pair + 1, value.y1);
    storeSample<uint16_t>(out[1], 2 * pair, value.chroma.cb);
    storeSample<uint16_t>(out[1], 2 * pair + 1, value.chroma.cr);
  }
};

template <class T>
struct Planar422 {
  static YuvPair load(const InputRows& in, int pair) {
    return {loadSample<T>(in[0], 2 * pair),
            loadSample<T>(in[0], 2 * pair + 1),
            {loadSample<T>(in[1], pair), loadSample<T>(in[2], pair)}};
  }
  /// The odd last pixel of a row, as both pixels of its pair, with the chroma of the pair before it. Rows written in
  /// pairs are never narrower than a pair, so there is one.
  static YuvPair loadLast(const InputRows& in, int pair) {
    const int y = loadSample<T>(in[0], 2 * pair);
    return {y, y, {loadSample<T>(in[1], pair - 1), loadSample<T>(in[2], pair - 1)}};
  }
  static void storeLuma(const OutputRows& out, int pair, int y) { storeSample<T>(out[0], 2 * pair, y); }
  static void store(const OutputRows& out, int pair, YuvPair value) {
    storeLuma(out, pair, value.y0);
    storeSample<T>(out[0], 2 * pair + 1, value.y1);
    storeSample<T>(out[1], pair, value.chroma.cb);
    storeSample<T>(out[2], pair, value.chroma.cr);
  }
};

/// Planar 4:2:2 with a fourth row of luma corrections. They are stored one to a pair and, having been scaled to the
/// luma grid in between, loaded one to a pixel.
struct Corrected422 : Planar422<uint8_t> {
  static YuvPair load(const InputRows& in, int pair) {
    YuvPair value = Planar422::load(in, pair);
    value.y0 = saturate<uint8_t>(value.y0 + in[3][2 * pair] - kCentre<uint8_t>);
    value.y1 = saturate<uint8_t>(value.y1 + in[3][2 * pair + 1] - kCentre<uint8_t>);
    return value;
  }
  static YuvPair loadLast(const InputRows& in, int pair) {
    YuvPair value = Planar422::loadLast(in, pair);
    value.y0 = value.y1 = saturate<uint8_t>(value.y0 + in[3][2 * pair] - kCentre<uint8_t>);
    return value;
  }
  static void store(const OutputRows& out, int pair, YuvPair value) {
    Planar422::store(out, pair, value);
    out[3][pair] = uint8_t(value.chroma.correction);
  }
};

}  // namespace pixconv
