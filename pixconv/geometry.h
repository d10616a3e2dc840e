#pragma once

// Which stretch of each source plane the planes of the destination show.

#include "pixconv/conversion.h"
#include "pixconv/sr_scaler.h"

namespace pixconv {

/// The resampling of one plane in one direction.
struct Axis {
  Span span;
  int inputs = 0, outputs = 0;

  bool operator==(const Axis&) const = default;
};

struct PlaneAxes {
  Axis luma;
  Axis chroma;
  Axis correction;  ///< From the source's chroma grid to the destination's luma grid.
};

struct srs_geometry {
  PlaneAxes x, y;
};

/// Turns a window between pixel centres into the span of `outputs` samples.
Span alignWindow(Span window, int outputs, SrsAlignment alignment);

/// The geometry of a progressive frame, or of the top (0) or bottom (1) field of an interlaced one of two rows or more.
srs_geometry geometryOf(const Conversion& conversion, int field);

}  // namespace pixconv
