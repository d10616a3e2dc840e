#pragma once

// Where the planes of a picture lie in memory.

#include <array>
#include <cstddef>
#include <cstdint>

#include "pixconv/formats.h"
#include "pixconv/sr_scaler.h"

namespace pixconv {

inline constexpr int kMaxPlanes = 3;

/// In whole pixels.
struct Window {
  int x, y, width, height;
};

/// Bytes of a row.
struct ByteRange {
  size_t offset = 0, size = 0;
};

struct ImagePlane {
  uint8_t* start = nullptr;  ///< The window's first sample.
  ptrdiff_t stride = 0;
  size_t rowBytes = 0;  ///< What a conversion writes of each row, but for `kept`.
  int rows = 0;
  std::array<ByteRange, 2> kept = {};  ///< Of pixels beside the window, converted with it only for their chroma.

  uint8_t* row(int y) const { return start + y * stride; }
  bool keepsBytes() const { return kept[0].size != 0 || kept[1].size != 0; }
  /// Writes `bytes` into row y, but for the kept bytes.
  void write(int y, const uint8_t* bytes) const;
};

/// A window of a picture. The planes are in the order Y, Cb, Cr, whatever their order in memory; those that the format
/// lacks have no rows.
struct srs_image {
  std::array<ImagePlane, kMaxPlanes> planes;
};

/// The chroma samples of a window, across and down.
struct ChromaSize {
  int columns, rows;
};

/// What a conversion writes of a row of `samples` samples of the plane with the given index (Y, Cb, Cr): pixels in
/// plane 0, and Cb and Cr pairs in the chroma plane of two.
size_t rowBytesOf(const srs_format_desc& format, int plane, int samples);

/// Those of the whole groups of pixels in `window`.
ChromaSize wholeGroupsOf(const srs_format_desc& format, const Window& window);

/// With `separatePlanes` the chroma planes are those of `picture`; otherwise they follow plane 0.
srs_image layOutImage(const srs_format_desc& format, const srs_ext_descriptor& picture, bool separatePlanes,
                      const Window& window, ChromaSize chroma);

/// The top and the bottom field. An odd last row of a plane belongs to neither.
std::array<srs_image, 2> srs_split_fields(const srs_image& frame);

}  // namespace pixconv
