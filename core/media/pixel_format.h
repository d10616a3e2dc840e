#pragma once

// The facts of the nineteen pixel formats of frames, and the geometry of their planes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/base/export.h"
#include "core/base/fourcc.h"

/// The most planes that a pixel format has.
inline constexpr int OV_MAX_PLANES = 3;

enum class OvColorModel { Yuv, Rgb, Gray, Xyz };

/// One row of the format table.
struct OvPixelFormat {
  /// Where the samples of one colour component lie: sample n of a row is its `offset + n * step`th.
  struct Component {
    int plane;
    int offset;
    int step;
  };

  uint32_t fourcc;
  OvColorModel model;
  int planes;
  int bytesPerPixel;  ///< In each plane; -1 for v210, whose pixels do not fall on byte boundaries.
  int sampleBytes;    ///< 1 or 2; 0 where samples are bit fields (v210, R565, R555).
  int rowAlignment;   ///< The default stride of plane 0 is a multiple of this many bytes.
  int chromaShiftX;   ///< 1 when two pixels of a row share their chroma, else 0.
  int chromaShiftY;   ///< 1 when two rows share their chroma, else 0.
  int bitsPerPixel;   ///< As `OvFrame::bitsPerPixel` gives it; 0 where that asserts.
  int bitDepth;       ///< As `OvFrame::bitDepth` gives it.
  /// Y, U, V; B, G, R; or X, Y, Z. The step is 0 for a component that is absent or a bit field.
  std::array<Component, 3> components;

  /// Pixels in a row of a plane; odd sizes round down in chroma planes.
  constexpr int planeWidth(int plane, int width) const { return plane == 0 ? width : width >> chromaShiftX; }
  /// Rows of a plane; odd sizes round down in chroma planes.
  constexpr int planeRows(int plane, int height) const { return plane == 0 ? height : height >> chromaShiftY; }
  /// Bytes of a row that hold pixels, without padding; for v210, its groups of six pixels.
  constexpr int64_t rowBytes(int plane, int width) const {
    if (fourcc == OV_FCC_V210) return (int64_t{width} + 5) / 6 * 16;
    return int64_t{planeWidth(plane, width)} * bytesPerPixel;
  }
  /// The stride of plane 0 when no larger one is asked for.
  constexpr int64_t defaultStride(int width) const {
    return (rowBytes(0, width) + rowAlignment - 1) / rowAlignment * rowAlignment;
  }
};

/// Every pixel format of frames.
OV_API std::span<const OvPixelFormat> ovPixelFormats();

/// The facts of a format; null when frames do not know it.
OV_API const OvPixelFormat* ovFindPixelFormat(uint32_t fourcc);

/// How the planes of a picture fill one buffer: in order, without gaps.
struct OvFrameLayout {
  std::array<int, OV_MAX_PLANES> strides{};
  std::array<int, OV_MAX_PLANES> planeBytes{};
  int totalBytes = 0;
};

/// The bytes that a frame allocates after its last plane.
inline constexpr int OV_FRAME_TAIL_BYTES = 16384;

/// The layout that `OvFrame::init` gives a picture; none when a size is negative or the buffer would pass 2 GiB.
OV_API std::optional<OvFrameLayout> ovFrameLayout(const OvPixelFormat& format, int width, int height,
                                                  const std::array<int, OV_MAX_PLANES>& minStrides = {});

/// The bytes of a picture with default strides; 0 for an unknown format and where `ovFrameLayout` gives none.
OV_API int ovFrameBytes(uint32_t fourcc, int width, int height);
