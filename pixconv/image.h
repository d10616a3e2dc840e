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

struct ImagePlane {
  uint8_t* start = nullptr;  ///< The window's first sample.
  ptrdiff_t stride = 0;
  size_t rowBytes = 0;  ///< What a conversion writes of each row.
  int rows = 0;

  uint8_t* row(int y) const { return start + y * stride; }
};

/// A window of a picture. The planes are in the order Y, Cb, Cr, whatever their order in memory; those that the format
/// lacks have no rows.
struct srs_image {
  std::array<ImagePlane, kMaxPlanes> planes;
};

/// With `separatePlanes` the chroma planes are those of `picture`; otherwise they follow plane 0.
srs_image layOutImage(const srs_format_desc& format, const srs_ext_descriptor& picture, bool separatePlanes,
                      const Window& window);

/// The top and the bottom field. An odd last row of a plane belongs to neither.
std::array<srs_image, 2> srs_split_fields(const srs_image& frame);

}  // namespace pixconv
