#pragma once

// The plain kernels that unpack, pack, re-matrix and blend.

#include <algorithm>
#include <array>
#include <cstring>

#include "pixconv/kernels/pixel_layouts.h"

namespace pixconv {

template <class From, class Arithmetic, class To>
struct PixelKernel {
  static void run(const RowJob& job, int begin, int end) {
    // Copies, because a byte store could otherwise be taken to change the pointers.
    const InputRows in = job.in;
    const OutputRows out = job.out;
    const Arithmetic convert{*job.constants};
    for (int x = begin; x < end; ++x) To::store(out, x, convert(From::load(in, x)));
  }
};

/// Converts the pixel pairs of a 4:2:2 row. An odd last pixel has no chroma of its own: unpacking takes its luma alone,
/// since the stages that follow read the whole luma row; packing writes the half pair that ends the row, with the
/// chroma of the pair before it.
template <class From, class Arithmetic, class To>
struct PairKernel {
  static void run(const RowJob& job, int begin, int end) {
    PixelKernel<From, Arithmetic, To>::run(job, begin / 2, end / 2);
    if (begin >= end || end % 2 == 0) return;
    if constexpr (requires { &To::storeLuma; }) {
      To::storeLuma(job.out, end / 2, From::loadLuma(job.in, end / 2));
    } else {
      const Arithmetic convert{*job.constants};
      To::storeHalf(job.out, end / 2, convert(From::loadLast(job.in, end / 2)));
    }
  }
};

/// Six pixels of v210: the samples Cb, Y, Cr, Y three times over, ten bits each and three to a 32-bit word.
struct V210Group {
  static constexpr int kPixels = 6;

  /// Up to the last bit of the last pixel's luma, where a row ends within a group.
  static constexpr size_t bytesOf(size_t pixels) { return (8 * pixels + 2) / 3; }

  std::array<uint32_t, 4> words{};

  int sample(int index) const { return fromTenBits(words[index / 3] >> index % 3 * 10); }
  void setSample(int index, int value) { words[index / 3] |= uint32_t(toTenBits(value)) << index % 3 * 10; }

  YuvPair pair(int index) const {
    return {sample(4 * index + 1), sample(4 * index + 3), {sample(4 * index), sample(4 * index + 2)}};
  }
  void setPair(int index, YuvPair value) {
    setSample(4 * index, value.chroma.cb);
    setSample(4 * index + 1, value.y0);
    setSample(4 * index + 2, value.chroma.cr);
    setSample(4 * index + 3, value.y1);
  }
};

struct V210Unpacker {
  static void convertGroup(const InputRows& in, const OutputRows& out, int x, int pixels) {
    V210Group group;
    std::memcpy(group.words.data(), in[0] + V210Group::bytesOf(x), V210Group::bytesOf(pixels));
    const int pairs = pixels / 2;
    for (int i = 0; i < pairs; ++i) Planar422<uint16_t>::store(out, x / 2 + i, group.pair(i));
    if (pixels % 2 != 0) Planar422<uint16_t>::storeLuma(out, x / 2 + pairs, group.pair(pairs).y0);
  }
};

/// Samples beyond the row are 0, but an odd last pixel repeats the chroma before it; the row has at least one pair.
struct V210Packer {
  static void convertGroup(const InputRows& in, const OutputRows& out, int x, int pixels) {
    V210Group group;
    const int pairs = pixels / 2;
    for (int i = 0; i < pairs; ++i) group.setPair(i, Planar422<uint16_t>::load(in, x / 2 + i));
    if (pixels % 2 != 0) {
      const Chroma previous = Planar422<uint16_t>::load(in, x / 2 + pairs - 1).chroma;
      group.setPair(pairs, {loadSample<uint16_t>(in[0], x + pixels - 1), 0, previous});
    }
    std::memcpy(out[0] + V210Group::bytesOf(x), group.words.data(), V210Group::bytesOf(pixels));
  }
};

template <class Direction>
struct V210Kernel {
  static void run(const RowJob& job, int begin, int end) {
    const InputRows in = job.in;
    const OutputRows out = job.out;
    int x = begin;
    for (; x + V210Group::kPixels <= end; x += V210Group::kPixels) {
      Direction::convertGroup(in, out, x, V210Group::kPixels);
    }
    if (x < end) Direction::convertGroup(in, out, x, (end - x) % V210Group::kPixels);
  }
};

/// Composites four-byte pixels with those already in the output row, by the alpha of whichever lie on top.
template <bool SourceOnTop>
struct BlendKernel {
  static void run(const RowJob& job, int begin, int end) {
    const OutputRows out = job.out;
    const InputRows topRow = {SourceOnTop ? job.in[0] : out[0]};
    const InputRows bottomRow = {SourceOnTop ? out[0] : job.in[0]};
    for (int x = begin; x < end; ++x) {
      const Rgb top = Bgra::load(topRow, x);
      const Rgb bottom = Bgra::load(bottomRow, x);
      const auto mix = [&](int over, int under) { return (under * (kOpaque - top.a) + over * top.a + kOpaque) >> 8; };
      Bgra::store(out, x, {mix(top.b, bottom.b), mix(top.g, bottom.g), mix(top.r, bottom.r), mix(kOpaque, bottom.a)});
    }
  }
};

}  // namespace pixconv
