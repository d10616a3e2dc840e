/*
 * Mirrors and turns pictures by moving whole pixels, plane by plane. Both entry points pick the
 * pixel size once through withPixelSize, so that the inner loops are compiled for a constant size.
 * mirrorPixels reverses rows with word or block moves, and treats packed formats with shared
 * chroma in pairs. turnPixels expresses both directions as one transpose, by choosing the source
 * row to start from and the sign of the steps.
 */
#include "builtin/video/turns.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/base/detail/byte_order.h"
#include "core/base/exception.h"
#include "core/media/detail/rows.h"
#include "core/media/detail/vectorised.h"
#include "core/media/frame.h"

namespace {

// A tile's source lines all stay in the first-level cache while its columns are read.
constexpr int kTileSide = 32;

// The unsigned integer that holds one pixel. Three bytes have none and would fall through to 64
// bits, which is why reversePixels handles them separately.
template <int Bytes>
using Word =
    std::conditional_t<Bytes == 1, uint8_t,
                       std::conditional_t<Bytes == 2, uint16_t, std::conditional_t<Bytes == 4, uint32_t, uint64_t>>>;

// Calls `body` with the bytes of a pixel as a constant.
template <class Body>
void withPixelSize(const OvPixelFormat& format, Body body) {
  OV_ASSERT(format.sampleBytes > 0 && format.model != OvColorModel::Xyz);
  switch (format.bytesPerPixel) {
    case 1:
      return body(std::integral_constant<int, 1>{});
    case 2:
      return body(std::integral_constant<int, 2>{});
    case 3:
      return body(std::integral_constant<int, 3>{});
    case 4:
      return body(std::integral_constant<int, 4>{});
    default:
      return body(std::integral_constant<int, 8>{});
  }
}

// The halves of each word exchange the bits of `swapped`.
template <class T>
OV_VECTORISED void reverseWords(const uint8_t* __restrict in, uint8_t* __restrict out, ptrdiff_t count, T swapped) {
  for (ptrdiff_t i = 0; i < count; ++i) {
    T word = loadLE<T>(in + (count - 1 - i) * sizeof(T));
    // Rotating by half the width lines each half up with the other, and the masked XOR exchanges
    // just the chosen bits. `swapped` must be the same in both halves; 0 changes nothing. With
    // 0x00FF00FF the bytes Y0 U Y1 V become Y1 U Y0 V.
    if constexpr (sizeof(T) >= 4) word ^= (word ^ std::rotl(word, 4 * sizeof(T))) & swapped;
    storeLE<T>(out + i * sizeof(T), word);
  }
}

// Five pixels move at a time. The sixteenth byte belongs to a further pixel, which must exist and is written next.
OV_VECTORISED void reverseTriples(const uint8_t* in, uint8_t* out, ptrdiff_t count) {
  using Block [[gnu::vector_size(16)]] = uint8_t;
  constexpr int kBlockPixels = 5;
  ptrdiff_t i = 0;
  // The strict comparison leaves at least six pixels, 18 bytes, for each 16-byte move, so neither
  // row is overrun. With 7 pixels, one block moves pixels 6 to 2, and its stray last byte lands in
  // output pixel 5, which the loop below overwrites.
  for (; i + kBlockPixels < count; i += kBlockPixels) {
    Block block;
    std::memcpy(&block, in + 3 * (count - i) - sizeof block, sizeof block);
    block = __builtin_shufflevector(block, block, 13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, 0);
    std::memcpy(out + 3 * i, &block, sizeof block);
  }
  for (; i < count; ++i) std::memcpy(out + 3 * i, in + 3 * (count - 1 - i), 3);
}

template <int Bytes>
void reversePixels(const uint8_t* in, uint8_t* out, int width) {
  if constexpr (Bytes == 3) {
    reverseTriples(in, out, width);
  } else {
    reverseWords<Word<Bytes>>(in, out, width, 0);
  }
}

// In packed 4:2:2 a pair of pixels is the unit, within which only the luma changes places.
template <class Pair>
void reversePairs(const uint8_t* in, uint8_t* out, int width, int lumaOffset) {
  constexpr int kSampleBits = 2 * sizeof(Pair);
  constexpr Pair kSample = (Pair{1} << kSampleBits) - 1;
  // The mask covers both luma samples of a pair. With 8-bit samples it is 0x00FF00FF for luma at
  // offset 0 and 0xFF00FF00 at offset 1.
  reverseWords<Pair>(in, out, width / 2, (kSample | kSample << 2 * kSampleBits) << lumaOffset * kSampleBits);
  const size_t paired = width / 2 * sizeof(Pair);
  // The last pixel of an odd row has half a pair and stays at the end, which keeps the other pairs
  // aligned. A row of 5 comes out as 3, 2, 1, 0, 4.
  if (width % 2 != 0) std::memcpy(out + paired, in + paired, sizeof(Pair) / 2);
}

// Pixel (row, column) of `to` is `columnStep * row` bytes into row `column` of `from`.
template <int Bytes>
void transpose(Rows from, ptrdiff_t columnStep, Rows to, int width, int height) {
  for (int top = 0; top < height; top += kTileSide) {
    for (int left = 0; left < width; left += kTileSide) {
      const int columns = std::min(kTileSide, width - left);
      for (int row = top; row < std::min(top + kTileSide, height); ++row) {
        const uint8_t* in = from[left] + columnStep * row;
        uint8_t* out = to[row] + ptrdiff_t{left} * Bytes;
        // One output row walks down a source column, touching a new source line at every step. The
        // tile bounds this to 32 lines before they are used again for the next row.
        for (int i = 0; i < columns; ++i) std::memcpy(out + i * Bytes, in + i * from.step, Bytes);
      }
    }
  }
}

}  // namespace

void mirrorPixels(const OvFrame& in, OvFrame& out, bool upsideDown) {
  const OvPixelFormat& format = in.format();
  const bool paired = format.chromaShiftX != 0 && !in.isPlanar();
  const auto reverseAnyPairs = format.sampleBytes == 1 ? reversePairs<uint32_t> : reversePairs<uint64_t>;
  withPixelSize(format, [&](auto bytes) {
    for (int plane = 0; plane < in.planes(); ++plane) {
      const int width = in.planeWidth(plane);
      const int height = in.planeRows(plane);
      for (int y = 0; y < height; ++y) {
        const uint8_t* from = in.row(upsideDown ? height - 1 - y : y, plane);
        if (paired) {
          reverseAnyPairs(from, out.row(y, plane), width, format.components[0].offset);
        } else {
          reversePixels<bytes>(from, out.row(y, plane), width);
        }
      }
    }
  });
}

void turnPixels(const OvFrame& in, OvFrame& out, bool clockwise) {
  withPixelSize(in.format(), [&](auto bytes) {
    for (int plane = 0; plane < in.planes(); ++plane) {
      const int width = out.planeWidth(plane);
      const int height = out.planeRows(plane);
      // An empty plane has no row width - 1 to start from.
      if (width == 0 || height == 0) continue;
      // Clockwise, output column 0 comes from source row width - 1, read left to right as the
      // output goes down. Counterclockwise, it comes from source row 0, read from its far end
      // backwards. The sizes are those of `out`, so a smaller `out` never reads beyond the part it
      // shows.
      const Rows from = clockwise ? rowsOf(in, plane, width - 1, -1) : rowsOf(in, plane, 0, 1, (height - 1) * bytes);
      transpose<bytes>(from, clockwise ? +bytes : -bytes, rowsOf(out, plane), width, height);
    }
  });
}
