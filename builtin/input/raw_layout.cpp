/*
 * Reads stored pictures into frames, starting at the file's current position, which the caller
 * must have set. load takes a whole picture, or two fields of half the height that it weaves into
 * one frame. For each of these _loadPicture picks the path: unpacking for the layouts that only
 * files have, a single read for top-down pictures, and row by row for inverted ones.
 */
#include "builtin/input/raw_layout.h"

#include "core/base/status.h"
#include "core/media/detail/rows.h"

namespace {

constexpr int kComponents = 3;

Rows rowsInFileOrder(const OvFrame& picture, int plane, bool invert) {
  return {picture.plane(plane, invert), picture.stride(plane, invert)};
}

bool readBottomUp(InputFile& file, OvFrame& picture, int plane) {
  const Rows rows = rowsInFileOrder(picture, plane, true);
  const int stride = picture.stride(plane);
  for (int y = 0; y < picture.planeRows(plane); ++y) {
    if (!file.read(rows[y], stride)) return false;
  }
  // At an odd height a chroma plane ends in half a row.
  return file.skip(picture.plane_bytes(plane) - stride * picture.planeRows(plane));
}

// The components are taken as little-endian, so the high byte is the second: the bytes 34 12
// become 12.
void keepHighBytes(uint8_t* to, const uint8_t* from, size_t count) {
  for (size_t i = 0; i < count; ++i) to[i] = from[2 * i + 1];
}

}  // namespace

int64_t RawLayout::pictureBytes(int rows) const {
  if (fileFourcc == fourcc()) return ovFrameBytes(fileFourcc, width, rows);
  // Rows have no padding here: 5 pixels by 2 rows take 30 bytes, or 60 with 16-bit components.
  return int64_t{width} * rows * kComponents * (fileFourcc == kFccBgr48 ? 2 : 1);
}

bool RawFrameLoader::load(InputFile& file, const RawLayout& layout, OvFrame& frame) {
  if (!layout.hasFields()) return _loadPicture(file, layout, frame);

  const bool topFirst = layout.fieldOrder == OV_TOP_FIELD_FIRST;
  // The field that comes first in time is also first in the file, so the field order decides which
  // buffer is filled first.
  for (OvFrame* field : {topFirst ? &_top : &_bottom, topFirst ? &_bottom : &_top}) {
    if (field->reshape(layout.fourcc(), layout.width, layout.height / 2) != OV_OK) return false;
    if (!_loadPicture(file, layout, *field)) return false;
  }
  return frame.interlace(_top, _bottom) == OV_OK;
}

bool RawFrameLoader::_loadPicture(InputFile& file, const RawLayout& layout, OvFrame& picture) {
  if (layout.fileFourcc != layout.fourcc()) return _unpackPicture(file, layout, picture);
  if (!layout.invert) return file.read(picture.plane(0), picture.total_bytes());
  for (int plane = 0; plane < picture.planes(); ++plane) {
    if (!readBottomUp(file, picture, plane)) return false;
  }
  return true;
}

bool RawFrameLoader::_unpackPicture(InputFile& file, const RawLayout& layout, OvFrame& picture) {
  _packed.resize(layout.pictureBytes(picture.height()));
  if (!file.read(_packed.data(), _packed.size())) return false;

  const Rows to = rowsInFileOrder(picture, 0, layout.invert != 0);
  const Rows from{_packed.data(), layout.pictureBytes(1)};
  if (layout.fileFourcc == kFccBgrUnpadded) {
    copyRows(to, from, picture.rowBytes(), picture.height());
  } else {
    for (int y = 0; y < picture.height(); ++y) keepHighBytes(to[y], from[y], picture.rowBytes());
  }
  return true;
}
