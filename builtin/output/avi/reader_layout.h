#pragma once

// Frames of an odd size of a subsampled format, as readers of AVI files expect them.

#include <cstdint>
#include <span>

#include "core/media/pixel_format.h"

/// Frames round the chroma of an odd width or height down, while readers of AVI files round it up and expect one
/// more chroma column, or row, than frames hold. In the file, each missing sample repeats its neighbour.
class AviReaderLayout {
 public:
  AviReaderLayout() = default;
  /// For frames of `frameBytes`: only those of the frames' own layout are laid out anew.
  AviReaderLayout(uint32_t fourcc, int width, int height, int frameBytes);

  /// Whether frames are stored otherwise than they arrive.
  bool differs() const { return _format != nullptr; }
  /// Whether readers can be given the picture at all.
  bool possible() const { return _possible; }
  /// Of a stored frame, where frames are stored otherwise than they arrive.
  int64_t storedBytes() const;
  /// Writes `frame` at `to`, which has room for `storedBytes()`.
  void store(std::span<const uint8_t> frame, uint8_t* to) const;

 private:
  // The pixels of a row of `plane` that readers expect beyond those of frames: 0 or 1.
  int _missingColumn(int plane) const;
  int _missingRow(int plane) const;
  int64_t _storedRowBytes(int plane) const;

  const OvPixelFormat* _format = nullptr;
  int _width = 0;
  int _height = 0;
  bool _possible = true;
  OvFrameLayout _frame;
};
