#pragma once

#include <cstddef>
#include <cstring>

#include "core/media/frame.h"

/// Evenly spaced rows in memory. The step may be negative, or a multiple of the stride to walk one field.
struct Rows {
  unsigned char* first;
  ptrdiff_t step;

  unsigned char* operator[](int row) const { return first + row * step; }
};

/// Every `rowStep`th row of a plane, from row `y` and byte `offset` on. Nothing is checked but the plane index.
inline Rows rowsOf(const OvFrame& frame, int plane, int y = 0, int rowStep = 1, ptrdiff_t offset = 0) {
  const ptrdiff_t stride = frame.stride(plane);
  return {frame.row(y, plane) + offset, stride * rowStep};
}

/// Copies `bytes` of each of `count` rows, first row first.
inline void copyRows(Rows to, Rows from, int bytes, int count) {
  if (bytes <= 0 || count <= 0) return;
  if (to.step == bytes && from.step == bytes) {
    std::memmove(to.first, from.first, size_t(bytes) * count);
    return;
  }
  for (int row = 0; row < count; ++row) std::memmove(to[row], from[row], bytes);
}
