#pragma once

// All that decides how a picture is converted, and nothing of where it lies.

#include <cstdint>

#include "pixconv/formats.h"
#include "pixconv/kernels/kernel_table.h"

namespace pixconv {

enum class Filter { Nearest, TwoTaps, EightTaps };

enum class Blend { None, SourceOver, DestinationOver };

/// Where the first and the last output sample fall in the source, in 1/256 of a sample. Reversed, it mirrors.
struct Span {
  int64_t first = 0, last = 0;

  bool operator==(const Span&) const = default;
};

/// One direction of a conversion. The sizes are those of luma, in the whole frame.
struct Extent {
  int sourceSize = 0;
  int destinationSize = 0;
  int parity = 0;         ///< By how many pixels the destination window starts after a chroma sample's first.
  int chromaSamples = 0;  ///< Of the destination window, in a frame.
  Span window;

  bool operator==(const Extent&) const = default;
};

/// Equal conversions can share a plan.
struct Conversion {
  const KernelTable* kernels = nullptr;
  PixelFormat source, destination;
  bool sourceBt709 = false, destinationBt709 = false;
  Extent x, y;
  bool interlaced = false;
  Filter filter = Filter::Nearest;
  Blend blend = Blend::None;

  /// The rows of a field, or of a progressive frame.
  int fieldRows(int frameRows) const { return interlaced ? frameRows / 2 : frameRows; }
  bool operator==(const Conversion&) const = default;
};

}  // namespace pixconv
