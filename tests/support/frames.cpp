/*
 * Makes test pictures in any pixel format and reads, writes and compares them sample by sample.
 * Everything that touches single samples goes through locate(), which turns a component and a
 * position in that component's own grid into a bit field in the frame's memory. The makers start
 * from blankFrame() and then fill it. Comparisons come in two kinds: samePixels() compares the
 * bytes of the rows, nearPixels() the decoded samples.
 */
#include "tests/support/frames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "core/base/status.h"

namespace {

/// A sample as bits of the little-endian bytes that start at `address`.
struct BitField {
  uint8_t* address;
  int shift;
  int bits;

  // Only the bytes up to the sample's last bit, so that nothing behind it is touched: 6 bits at
  // shift 5 need 2 bytes, 10 bits at shift 20 need 4, and a plain 8-bit sample 1.
  size_t bytes() const { return (shift + bits + 7) / 8; }
  uint32_t mask() const { return ((1u << bits) - 1) << shift; }
  uint32_t word() const {
    uint32_t word = 0;
    // The address need not be aligned for a uint32_t, hence the copy. Bytes that are not copied
    // stay 0.
    std::memcpy(&word, address, bytes());
    return word;
  }
};

int sampleBits(const OvPixelFormat& format, int component) {
  // sampleBytes is 0 for the formats whose samples are not whole bytes; of those, all but v210 are
  // taken as 16-bit pixels of 5-bit samples, with 6 bits for the middle one in R565.
  if (format.sampleBytes > 0) return 8 * format.sampleBytes;
  if (format.fourcc == OV_FCC_V210) return 10;
  return format.fourcc == OV_FCC_R565 && component == 1 ? 6 : 5;
}

BitField locate(const OvFrame& frame, int component, int x, int y) {
  const OvPixelFormat& format = frame.format();
  const int bits = sampleBits(format, component);
  if (format.fourcc == OV_FCC_V210) {
    // The samples run U Y V Y, three to a word.
    const int index = component == 0 ? 2 * x + 1 : 4 * x + 2 * (component - 1);
    // Component 0 at x = 1 has index 3, the lowest 10 bits of the second word; component 2 at x =
    // 0 has index 2, shift 20 in the first. For components 1 and 2, x counts chroma samples.
    return {frame.row(y) + index / 3 * 4, index % 3 * bits, bits};
  }
  if (format.sampleBytes == 0) {
    // Component 0 lies in the lowest bits. The last one starts at 11 when the middle has 6 bits,
    // and at 10 when it has 5.
    const int shifts[] = {0, 5, 5 + sampleBits(format, 1)};
    return {frame.row(y) + 2 * x, shifts[component], bits};
  }
  // The offset and step count samples, not bytes, so both are scaled by the sample size.
  const auto [plane, offset, step] = format.components[component];
  return {frame.row(y, plane) + (offset + x * step) * format.sampleBytes, 0, bits};
}

std::string describe(const OvFrame& frame) {
  return ovFourCCText(frame.four_cc()) + ' ' + std::to_string(frame.width()) + 'x' + std::to_string(frame.height());
}

}  // namespace

// The format must be a known one, as the lookup is dereferenced unchecked. The padding is added to
// the stride of each plane, and is zeroed with the rest.
OvFrame blankFrame(uint32_t fourcc, int width, int height, int padding) {
  const OvFrameLayout plain = ovFrameLayout(*ovFindPixelFormat(fourcc), width, height).value();
  AnyVector strides;
  for (int stride : plain.strides) strides.append(stride + padding);
  OvFrame frame;
  if (frame.init(fourcc, width, height, nullptr, &strides) != OV_OK) throw std::bad_alloc();
  std::memset(frame.plane(), 0, frame.total_bytes());
  return frame;
}

OvFrame noiseFrame(uint32_t fourcc, int width, int height, unsigned seed, int padding) {
  OvFrame frame = blankFrame(fourcc, width, height, padding);
  std::mt19937 pixels(seed);
  // The padding draws from a second generator, so that one seed gives the same picture whatever
  // the padding, while the bytes beyond the rows differ from zero and show up if code reads them.
  std::mt19937 rest(~seed);
  for (int plane = 0; plane < frame.planes(); ++plane) {
    const int used = frame.rowBytes(plane);
    const int stride = frame.stride(plane);
    for (int y = 0; y < frame.planeRows(plane); ++y) {
      uint8_t* row = frame.row(y, plane);
      for (int i = 0; i < stride; ++i) row[i] = uint8_t(i < used ? pixels() : rest());
      // The top two bits of a v210 word are always 0.
      for (int i = 3; fourcc == OV_FCC_V210 && i < used; i += 4) row[i] &= 0x3F;
    }
  }
  return frame;
}

// A smooth picture that changes with `phase`: the first component rises by 1 per phase and wraps
// after 32, when the second drops by 1. Phase 33 thus adds 1 to the first and takes 1 from the
// second, and the levels repeat after 256 phases.
OvFrame patternFrame(uint32_t fourcc, int width, int height, int phase, int padding) {
  OvFrame frame = blankFrame(fourcc, width, height, padding);
  const ComponentGrid grids[] = {componentGrid(frame, 0), componentGrid(frame, 1), componentGrid(frame, 2)};
  forEachSample(frame, [&](int component, int x, int y) {
    const ComponentGrid& grid = grids[component];
    const double across = (x + 0.5) / grid.width;
    const double down = (y + 0.5) / grid.height;
    // In 256ths of the range. Read as YUV, these stay inside the RGB gamut.
    const double levels[] = {80 + 48 * across + 24 * down + phase % 32, 112 + 32 * across - phase / 32 % 8,
                             144 - 32 * down};
    // Scales to the component's depth and rounds: a level of 80 is stored as 80 in 8 bits, 320 in
    // 10 and 10 in 5.
    setSampleAt(frame, component, x, y, int(levels[component] * (grid.max + 1) / 256 + 0.5));
  });
  return frame;
}

OvFrame flatFrame(uint32_t fourcc, int width, int height, std::array<int, 3> colour, int padding) {
  OvFrame frame = blankFrame(fourcc, width, height, padding);
  forEachSample(frame, [&](int component, int x, int y) { setSampleAt(frame, component, x, y, colour[component]); });
  return frame;
}

ComponentGrid componentGrid(const OvFrame& frame, int component) {
  const OvPixelFormat& format = frame.format();
  // An empty grid stands for a component that a grey format does not have.
  if (format.model == OvColorModel::Gray && component > 0) return {0, 0, 0};
  return {format.planeWidth(component, frame.width()), format.planeRows(component, frame.height()),
          (1 << sampleBits(format, component)) - 1};
}

int sampleAt(const OvFrame& frame, int component, int x, int y) {
  const BitField field = locate(frame, component, x, y);
  return int((field.word() & field.mask()) >> field.shift);
}

void setSampleAt(OvFrame& frame, int component, int x, int y, int value) {
  const BitField field = locate(frame, component, x, y);
  // Keeps the neighbours that share the bytes, and drops bits of `value` that do not fit the
  // field.
  const uint32_t word = (field.word() & ~field.mask()) | (uint32_t(value) << field.shift & field.mask());
  std::memcpy(field.address, &word, field.bytes());
}

std::array<int, 3> colourAt(const OvFrame& frame, int x, int y) {
  const OvPixelFormat& format = frame.format();
  std::array<int, 3> colour{};
  for (int k = 0; k < (format.model == OvColorModel::Gray ? 1 : 3); ++k) {
    // x and y are positions in the full picture; the functions that scale a plane's size scale
    // them to the component's grid. For a grey frame the other two entries stay 0.
    colour[k] = sampleAt(frame, k, format.planeWidth(k, x), format.planeRows(k, y));
  }
  return colour;
}

// Leaves out the padding, unlike frameBytes(), which takes the whole buffer.
std::string rowOf(const OvFrame& frame, int y, int plane) {
  return {reinterpret_cast<const char*>(frame.row(y, plane)), size_t(frame.rowBytes(plane))};
}

std::string pixelBytes(const OvFrame& frame) {
  std::string bytes;
  for (int plane = 0; plane < frame.planes(); ++plane) {
    for (int y = 0; y < frame.planeRows(plane); ++y) bytes += rowOf(frame, y, plane);
  }
  return bytes;
}

std::string frameBytes(const OvFrame& frame) {
  return {reinterpret_cast<const char*>(frame.plane()), size_t(frame.total_bytes())};
}

testing::AssertionResult samePixels(const OvFrame& actual, const OvFrame& expected) {
  if (!actual.hasShape(expected.four_cc(), expected.width(), expected.height())) {
    return testing::AssertionFailure() << describe(actual) << ", expected " << describe(expected);
  }
  for (int plane = 0; plane < actual.planes(); ++plane) {
    // Only the used bytes count, so frames with different strides can be equal.
    const int bytes = actual.rowBytes(plane);
    for (int y = 0; y < actual.planeRows(plane); ++y) {
      const uint8_t* row = actual.row(y, plane);
      const uint8_t* wanted = expected.row(y, plane);
      if (std::memcmp(row, wanted, bytes) == 0) continue;
      const auto [is, should] = std::mismatch(row, row + bytes, wanted);
      return testing::AssertionFailure() << describe(actual) << ": byte " << is - row << " of row " << y << " in plane "
                                         << plane << " is " << int(*is) << ", expected " << int(*should);
    }
  }
  return testing::AssertionSuccess();
}

// The formats may differ as long as the picture and chroma sizes agree. Samples are compared as
// stored, without scaling between bit depths.
testing::AssertionResult nearPixels(const OvFrame& actual, const OvFrame& expected, int tolerance) {
  const auto grids = [](const OvFrame& frame) {
    return std::array{frame.width(), frame.height(), componentGrid(frame, 1).width, componentGrid(frame, 1).height};
  };
  if (!actual.inited() || grids(actual) != grids(expected)) {
    return testing::AssertionFailure() << describe(actual) << ", expected " << describe(expected);
  }
  testing::AssertionResult result = testing::AssertionSuccess();
  forEachSample(actual, [&](int component, int x, int y) {
    const int is = sampleAt(actual, component, x, y);
    const int should = sampleAt(expected, component, x, y);
    // Keeps the first difference: the callback cannot stop the walk, so later samples are passed
    // over.
    if (!result || std::abs(is - should) <= tolerance) return;
    result = testing::AssertionFailure() << describe(actual) << ": component " << component << " at " << x << ", " << y
                                         << " is " << is << ", expected " << should;
  });
  return result;
}
