/*
 * Builds test pictures in guarded memory and runs the scaler on them. The constructor looks up the
 * facts of a format, works out the bytes in a row and maps each plane separately, recording its
 * top row and stride in the descriptor. Reading and filling go through rowStart(), so they work
 * for either row order, and convert() gives the same descriptors to SRScaler(). The helpers after
 * it build on one another, down to expectRows() for tables of single rows.
 */
#include "tests/pixconv/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "core/base/detail/byte_order.h"
#include "tests/support/guarded_pages.h"

namespace {

// Only one depth of each W family is listed, so W416 is looked up as W410. The facts then carry
// the listed name, while the descriptor keeps the code that was asked for.
FormatFacts factsOf(const std::string& name) {
  const std::string listed = name == "AYUV"   ? "VUYA"
                             : name == "HDYC" ? "UYVY"
                             : name[0] == 'W' ? name.substr(0, 2) + "10"
                                              : name;
  const auto found = std::ranges::find(allFormats(), listed, &FormatFacts::name);
  if (found == allFormats().end()) throw std::invalid_argument(name);
  return *found;
}

bool untouched(const uint8_t* bytes, size_t size) {
  // Comparing the bytes with themselves moved on by one proves them all equal to the first. The
  // test for zero comes first because an empty gap may lie at the end of the mapping, where no
  // byte can be read.
  return size == 0 || (bytes[0] == Picture::kUntouched && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

}  // namespace

// The order is part of the recorded conversion hashes, which also take their noise seeds from it,
// so adding or moving an entry changes them.
const std::vector<FormatFacts>& allFormats() {
  // clang-format off
  static const std::vector<FormatFacts> formats = {
      {"BGRA", 1, 32}, {"BGR4", 1, 32}, {"BGR3", 1, 24}, {"R32A", 1, 32}, {"R32C", 1, 32}, {"R24C", 1, 24},
      {"R565", 2, 16}, {"R555", 2, 16}, {"b64a", 2, 64}, {"r64a", 2, 64}, {"B32F", 4, 128}, {"Y32F", 4, 128},
      {"VUYA", 1, 32}, {"VUY4", 1, 32}, {"Y410", 4, 32}, {"v410", 4, 32}, {"Y416", 2, 64},
      {"YUYV", 1, 16, 1, 2}, {"UYVY", 1, 16, 1, 2}, {"v210", 1, 0, 1, 2}, {"v216", 2, 32, 1, 2},
      {"Y210", 2, 32, 1, 2}, {"Y216", 2, 32, 1, 2}, {"P210", 2, 16, 2, 2}, {"P216", 2, 16, 2, 2},
      {"I444", 1, 8, 3}, {"I422", 1, 8, 3, 2}, {"I411", 1, 8, 3, 4}, {"I420", 1, 8, 3, 2, 2},
      {"YV24", 1, 8, 3}, {"YV16", 1, 8, 3, 2}, {"YV12", 1, 8, 3, 2, 2}, {"YVU9", 1, 8, 3, 4, 4},
      {"W410", 2, 16, 3}, {"W210", 2, 16, 3, 2}, {"W010", 2, 16, 3, 2, 2}, {"GRAY", 1, 8}, {" Y16", 2, 16}};
  // clang-format on
  return formats;
}

// Needs at least four characters; the first one lands in the lowest byte.
uint32_t fourccOf(const std::string& name) { return loadLE<uint32_t>(name.data()); }

Picture::Picture(const std::string& format, int width, int height, Placement placement) : _facts(factsOf(format)) {
  _descriptor.fourcc = fourccOf(format);
  _descriptor.width = width;
  _descriptor.height = height;
  // A v210 row ends with the last bit of its last luma sample.
  constexpr int kV210Tail[] = {0, 3, 6, 8, 11, 14};
  // A v210 row of width 7 has 7 / 6 * 16 + 3 = 19 bytes.
  addPlane(format == "v210" ? width / 6 * 16 + kV210Tail[width % 6] : width * _facts.pixelBits / 8, height, placement);
  // Partial chroma groups are dropped: P216 at width 5 gets 5 / 2 = 2 pairs of two-byte samples, 8
  // bytes.
  const int chromaBytes = width / _facts.xFactor * _facts.elementBytes * (_facts.planes == 2 ? 2 : 1);
  for (int plane = 1; plane < _facts.planes; ++plane) addPlane(chromaBytes, height / _facts.yFactor, placement);
}

void Picture::addPlane(int rowBytes, int rows, Placement placement) {
  const size_t page = sysconf(_SC_PAGESIZE);
  const int stride = rowBytes + placement.padding;
  const size_t lastRow = size_t(std::max(rows - 1, 0)) * stride;
  const size_t used = rows > 0 ? lastRow + rowBytes : 0;
  // Rounds up to whole pages, with at least one even for an empty plane: 5000 bytes take 8192 when
  // a page has 4096.
  const size_t size = (used / page + 1) * page;
  const Plane plane = {mapGuardedPages(size), size, rowBytes, rows};
  std::memset(plane.pages.get(), kUntouched, size);
  // The plane lies against one end of the mapping, so a step beyond that end meets the guard at
  // once. No padding follows the last row, which would otherwise hide an overrun.
  uint8_t* lowest = plane.pages.get() + (placement.touchesPageBefore ? 0 : size - used);
  // The size of _planes is the index of the new plane, so push_back() has to come last.
  _descriptor.planes[_planes.size()] = placement.bottomUp ? lowest + lastRow : lowest;
  _descriptor.strides[_planes.size()] = placement.bottomUp ? -stride : stride;
  _planes.push_back(plane);
}

uint8_t* Picture::rowStart(int plane, int y) const {
  return static_cast<uint8_t*>(_descriptor.planes[plane]) + ptrdiff_t{y} * _descriptor.strides[plane];
}

// Here x counts elements, not pixels: in YUYV, x = 2 is the second luma. Shorter elements are
// extended with zeros.
int64_t Picture::at(int plane, int x, int y) const {
  int64_t value = 0;
  std::memcpy(&value, rowStart(plane, y) + x * _facts.elementBytes, _facts.elementBytes);
  return value;
}

Elements Picture::row(int plane, int y) const {
  Elements values;
  for (int x = 0; x < columns(plane); ++x) values.push_back(at(plane, x, y));
  return values;
}

Elements Picture::column(int plane, int x) const {
  Elements values;
  for (int y = 0; y < rows(plane); ++y) values.push_back(at(plane, x, y));
  return values;
}

Elements Picture::elements() const {
  Elements values;
  for (int plane = 0; plane < _facts.planes; ++plane) {
    for (int y = 0; y < rows(plane); ++y) std::ranges::copy(row(plane, y), std::back_inserter(values));
  }
  return values;
}

// Leaves out the padding, so the result does not depend on the placement.
std::string Picture::bytes() const {
  std::string bytes;
  for (int plane = 0; plane < _facts.planes; ++plane) {
    for (int y = 0; y < rows(plane); ++y)
      bytes.append(reinterpret_cast<const char*>(rowStart(plane, y)), _planes[plane].rowBytes);
  }
  return bytes;
}

Picture& Picture::fill(int plane, const std::function<int64_t(int, int)>& value) {
  const int count = columns(plane);
  for (int y = 0; y < rows(plane); ++y) {
    uint8_t* start = rowStart(plane, y);
    for (int x = 0; x < count; ++x) {
      const int64_t element = value(x, y);
      // Copies the low bytes only, so -1 sets every bit of an element and 260 is stored as 4 in
      // one byte.
      std::memcpy(start + x * _facts.elementBytes, &element, _facts.elementBytes);
    }
  }
  return *this;
}

// The list runs on from plane to plane and starts again when used up, so it must not be empty.
// I444 at 1 by 2 with {20, 30, 40} gets luma 20, 30 and then 40, 20 in the next plane.
Picture& Picture::assign(const Elements& values) {
  size_t next = 0;
  for (int plane = 0; plane < _facts.planes; ++plane) {
    fill(plane, [&](int, int) { return values[next++ % values.size()]; });
  }
  return *this;
}

Picture& Picture::fillWithNoise(unsigned seed) {
  // The standard fixes this generator's sequence, so a seed gives the same picture with any
  // library.
  std::minstd_rand random(seed);
  for (int plane = 0; plane < _facts.planes; ++plane) fill(plane, [&](int, int) { return random(); });
  return *this;
}

// Compares the whole mappings, padding included, so both pictures need the same format, size and
// placement.
bool Picture::hasSameBytes(const Picture& other) const {
  return std::ranges::equal(_planes, other._planes, [](const Plane& a, const Plane& b) {
    return std::memcmp(a.pages.get(), b.pages.get(), a.size) == 0;
  });
}

bool Picture::isUntouched() const {
  return std::ranges::all_of(_planes, [](const Plane& plane) { return untouched(plane.pages.get(), plane.size); });
}

bool Picture::surroundingsAreUntouched() const {
  for (int index = 0; index < _facts.planes; ++index) {
    const Plane& plane = _planes[index];
    const uint8_t* gap = plane.pages.get();
    for (int n = 0; n < plane.rows; ++n) {
      // Rows are visited by rising address, so with a negative stride the bottom row comes first.
      // Each gap then runs from the end of one row to the start of the next.
      const uint8_t* start = rowStart(index, _descriptor.strides[index] < 0 ? plane.rows - 1 - n : n);
      if (!untouched(gap, start - gap)) return false;
      gap = start + plane.rowBytes;
    }
    if (!untouched(gap, plane.pages.get() + plane.size - gap)) return false;
  }
  return true;
}

int convert(const Picture& source, Picture& destination, const Options& options) {
  int32_t windows[8] = {};
  std::ranges::copy(options.sourceWindow, windows);
  // The source window takes the first four places and the destination window the last four; the
  // flags below tell which of them count.
  std::ranges::copy(options.destinationWindow, windows + 4);
  uint32_t flags = options.flags;
  if (!(flags & OV_SRS_WORKERS_MASK)) flags |= srsWorkers(1);
  if (!options.sourceWindow.empty()) flags |= OV_SRS_SOURCE_WINDOW;
  if (!options.destinationWindow.empty()) flags |= OV_SRS_DESTINATION_WINDOW;
  srs_ext_descriptor output = destination.descriptor();
  return SRScaler(flags, OV_FCC_EXT1, &source.descriptor(), 0, 0, 0, OV_FCC_EXT1, &output, 0, 0, 0, 0, options.mode,
                  windows, 0);
}

Picture converted(const Picture& source, const std::string& format, int width, int height, const Options& options) {
  Picture destination(format, width, height);
  // A failure is reported without stopping the test, so the caller may get a picture that was
  // never written.
  EXPECT_EQ(convert(source, destination, options), 1) << source.facts().name << " to " << format;
  return destination;
}

Picture converted(const Picture& source, const std::string& format, const Options& options) {
  return converted(source, format, source.descriptor().width, source.descriptor().height, options);
}

Elements convertRow(const std::string& from, const Elements& row, const std::string& to, int width,
                    const Options& options) {
  return converted(Picture(from, width, 1).assign(row), to, options).elements();
}

void expectRows(int width, const std::vector<RowCase>& cases) {
  for (const auto& [from, row, to, expected, mode] : cases) {
    EXPECT_EQ(convertRow(from, row, to, width, {mode}), expected) << from << " to " << to;
  }
}
