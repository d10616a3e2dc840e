/*
 * Turns a picture's descriptor into one start, stride, row size and row count per plane, and
 * writes finished rows through them. Plane 0 is settled first, with its stride and row order,
 * because chroma planes that follow it in memory are placed from it. The planes are then moved to
 * the window and put in Y, Cb, Cr order. Fields are views of the same memory with doubled strides,
 * and nothing here allocates or owns pixels.
 */
#include "pixconv/image.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "pixconv/kernels/pixel_kernels.h"

namespace pixconv {
namespace {

// Derived strides are multiples of these.
constexpr int kStrideStep = 4;
constexpr int kV210StrideStep = 128;

// For a `value` of 0 or more: 15 in steps of 4 gives 18 / 4 * 4 = 16.
constexpr ptrdiff_t roundUp(ptrdiff_t value, ptrdiff_t step) { return (value + step - 1) / step * step; }

/// Plane 0 of the whole picture.
ImagePlane firstPlane(const srs_format_desc& format, const srs_ext_descriptor& picture) {
  ImagePlane plane = {static_cast<uint8_t*>(picture.planes[0]), picture.strides[0]};
  // A given stride is final, whatever its sign, and the sign of the height then has no effect.
  if (plane.stride != 0) return plane;

  const ptrdiff_t units = roundUp(std::abs(picture.width), format.unitPixels) / format.unitPixels;
  plane.stride = roundUp(units * format.unitBytes, format.format == Format::v210 ? kV210StrideStep : kStrideStep);
  // A negative height reverses the row order of packed formats; for other storage its sign is
  // ignored. With 4 rows and a stride of 16, the plane starts at byte 48 with stride -16, so row 0
  // is still the top one.
  if (format.storage == (picture.height < 0 ? Storage::PackedTopDown : Storage::PackedBottomUp)) {
    plane = {plane.row(std::abs(picture.height) - 1), -plane.stride};
  }
  return plane;
}

}  // namespace

size_t rowBytesOf(const srs_format_desc& format, int plane, int samples) {
  if (plane != 0) return size_t(samples) * format.unitBytes * (format.storage == Storage::TwoPlanes ? 2 : 1);
  if (format.format == Format::v210) return V210Group::bytesOf(samples);
  // An odd row of packed 4:2:2 ends in half a pair.
  return size_t(samples) * format.unitBytes / format.unitPixels;
}

// Copies the three runs around the kept ranges, which must be in order, apart and inside the row,
// or the unsigned lengths wrap. With 12 row bytes and 2 kept at either end, only bytes 2 to 9 are
// written.
void ImagePlane::write(int y, const uint8_t* bytes) const {
  uint8_t* const to = row(y);
  const size_t firstEnd = kept[0].offset + kept[0].size;
  const size_t lastBegin = kept[1].size != 0 ? kept[1].offset : rowBytes;
  const size_t lastEnd = lastBegin + kept[1].size;
  std::memcpy(to, bytes, kept[0].offset);
  std::memcpy(to + firstEnd, bytes + firstEnd, lastBegin - firstEnd);
  std::memcpy(to + lastEnd, bytes + lastEnd, rowBytes - lastEnd);
}

ChromaSize wholeGroupsOf(const srs_format_desc& format, const Window& window) {
  return {format.horizontal.samplesOf(window.width), format.vertical.samplesOf(window.height)};
}

srs_image layOutImage(const srs_format_desc& format, const srs_ext_descriptor& picture, bool separatePlanes,
                      const Window& window, ChromaSize chromaSize) {
  srs_image image;
  const ImagePlane luma = firstPlane(format, picture);
  image.planes[0] = {luma.row(window.y) + ptrdiff_t{window.x} / format.unitPixels * format.unitBytes, luma.stride,
                     rowBytesOf(format, 0, window.width), window.height};

  const bool interleaved = format.storage == Storage::TwoPlanes;
  const Subsampling across = format.horizontal, down = format.vertical;
  const size_t sampleBytes = format.unitBytes * (interleaved ? 2 : 1);
  const int height = std::abs(picture.height);
  for (int index = 1; index < format.planeCount(); ++index) {
    ImagePlane chroma;
    if (separatePlanes) {
      chroma = {static_cast<uint8_t*>(picture.planes[index]), picture.strides[index]};
    } else {
      chroma = {luma.row(height), interleaved ? luma.stride : luma.stride >> across.shift};
      // With a luma stride of 16, 4 rows and chroma halved both ways, the chroma planes start at
      // bytes 64 and 80.
      chroma.start = chroma.row((index - 1) * down.samplesOf(height));
    }
    // The first sample is the one whose group holds the window's first pixel.
    image.planes[index] = {chroma.row(window.y >> down.shift) + (window.x >> across.shift) * sampleBytes, chroma.stride,
                           rowBytesOf(format, index, chromaSize.columns), chromaSize.rows};
  }
  // The loop fills the planes in memory order, so the swap must come after it.
  if (format.storage == Storage::CrFirst) std::swap(image.planes[1], image.planes[2]);
  return image;
}

std::array<srs_image, 2> srs_split_fields(const srs_image& frame) {
  std::array<srs_image, 2> fields;
  for (int field = 0; field < 2; ++field) {
    for (int index = 0; index < kMaxPlanes; ++index) {
      const ImagePlane& plane = frame.planes[index];
      fields[field].planes[index] = {plane.row(field), 2 * plane.stride, plane.rowBytes, plane.rows / 2, plane.kept};
    }
  }
  return fields;
}

}  // namespace pixconv
