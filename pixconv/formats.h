#pragma once

// The catalogue of pixel formats.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace pixconv {

// clang-format off
enum class Format {
  BGRA, BGR4, BGR3, R32A, R32C, R24C, R565, R555, B64A, R64A,
  VUYA, VUY4, YUYV, UYVY, I444, I422, I411, I420, YV24, YV16, YV12, YVU9, GRAY, Y16,
  v210, v216, v410, P210, P216, Y210, Y216, Y410, Y416, W0XX, W2XX, W4XX, B32F, Y32F
};
// clang-format on

enum class ColourModel { Rgb, Yuv, Grey };

enum class Storage {
  PackedBottomUp,  ///< With a derived stride the rows run bottom-up, and top-down when the height is negative.
  PackedTopDown,   ///< The reverse.
  OnePlane,        ///< From here on the rows always run top-down.
  TwoPlanes,       ///< Luma, then interleaved Cb and Cr.
  CbFirst,         ///< Three planes.
  CrFirst
};

/// The chroma sampling of one direction.
struct Subsampling {
  int shift = 0;
  bool centred = false;  ///< A sample lies in the middle of its luma samples, not on the first.

  constexpr int factor() const { return 1 << shift; }
  /// The chroma samples of so many luma samples: one for each whole group, none for the part of a group at the end.
  constexpr int samplesOf(int lumaSamples) const { return lumaSamples >> shift; }
  /// Those of `count` luma samples from `first` on, of `size` in all: those of every group that holds one of them,
  /// also where it holds others, but for the part of a group at the end of the `size`.
  constexpr int samplesOf(int first, int count, int size) const {
    return std::min((first + count - 1) >> shift, samplesOf(size) - 1) - (first >> shift) + 1;
  }
};

struct srs_format_desc {
  Format format;
  ColourModel model;
  Storage storage;
  int unitBytes;       ///< The least of plane 0 that can be addressed,
  int unitPixels = 1;  ///< and the pixels in it.
  Subsampling horizontal = {};
  Subsampling vertical = {};
  /// Packed pairs of pixels: where in the pair each pixel's luma lies, in samples of a quarter of the pair.
  std::array<int, 2> pairLuma = {};

  /// Whether pixels come in pairs that share chroma and can be written apart.
  constexpr bool hasPairs() const { return unitPixels == 2 && horizontal.factor() == 2; }
  constexpr int planeCount() const { return storage >= Storage::CbFirst ? 3 : storage == Storage::TwoPlanes ? 2 : 1; }
};

/// What a FourCC names.
struct PixelFormat {
  const srs_format_desc* desc = nullptr;
  int spareBits = 0;  ///< W formats: 16 less the bit depth.

  const srs_format_desc* operator->() const { return desc; }
  bool operator==(const PixelFormat&) const = default;
};

std::optional<PixelFormat> srs_fourcc_to_format(uint32_t fourcc);

}  // namespace pixconv
