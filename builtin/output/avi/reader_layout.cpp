#include "builtin/output/avi/reader_layout.h"

#include <algorithm>
#include <cstring>
#include <optional>

AviReaderLayout::AviReaderLayout(uint32_t fourcc, int width, int height, int frameBytes)
    : _width(width), _height(height) {
  const OvPixelFormat* format = ovFindPixelFormat(fourcc);
  const std::optional<OvFrameLayout> layout = format ? ovFrameLayout(*format, width, height) : std::nullopt;
  if (!layout || layout->totalBytes != frameBytes || format->bytesPerPixel <= 0) return;
  const bool planar = format->planes == 3;
  const bool packed = format->planes == 1;
  const bool oddWidth = format->chromaShiftX == 1 && width % 2 == 1;
  const bool oddHeight = planar && format->chromaShiftY == 1 && height % 2 == 1;
  if (!(planar || packed) || !(oddWidth || oddHeight)) return;

  if (format->sampleBytes != 1) {
    // No reader decodes W016 from an AVI file at any size, so its frames are stored as they arrive. Readers of Y216
    // leave the last column of an odd width out, whatever the row holds: no layout gives them the picture.
    _possible = planar;
    return;
  }
  _format = format;
  _frame = *layout;
  // A missing sample needs a neighbour: a picture one pixel wide, or high, has no chroma to repeat.
  _possible = (!oddWidth || width > 1) && (!oddHeight || height > 1);
}

int AviReaderLayout::_missingColumn(int plane) const {
  const bool chroma = plane > 0 || _format->planes == 1;
  return chroma && _format->chromaShiftX == 1 && _width % 2 == 1 ? 1 : 0;
}

int AviReaderLayout::_missingRow(int plane) const {
  return plane > 0 && _format->chromaShiftY == 1 && _height % 2 == 1 ? 1 : 0;
}

int64_t AviReaderLayout::_storedRowBytes(int plane) const {
  return _format->rowBytes(plane, _width) + _missingColumn(plane) * int64_t{_format->bytesPerPixel};
}

int64_t AviReaderLayout::storedBytes() const {
  int64_t bytes = 0;
  for (int plane = 0; plane < _format->planes; ++plane) {
    bytes += _storedRowBytes(plane) * (_format->planeRows(plane, _height) + _missingRow(plane));
  }
  return bytes;
}

void AviReaderLayout::store(std::span<const uint8_t> frame, uint8_t* to) const {
  const uint8_t* from = frame.data();
  const size_t pixelBytes = _format->bytesPerPixel;
  // In a chroma plane the neighbour is the sample before; in a packed row, the second half of the pair before.
  const size_t back = _format->planes == 1 ? 2 * pixelBytes : pixelBytes;
  for (int plane = 0; plane < _format->planes; from += _frame.planeBytes[plane++]) {
    const auto rowBytes = size_t(_format->rowBytes(plane, _width));
    const int rows = _format->planeRows(plane, _height);
    for (int y = 0; y < rows + _missingRow(plane); ++y, to += _storedRowBytes(plane)) {
      std::memcpy(to, from + ptrdiff_t{std::min(y, rows - 1)} * _frame.strides[plane], rowBytes);
      if (_missingColumn(plane)) std::memcpy(to + rowBytes, to + rowBytes - back, pixelBytes);
    }
  }
}
