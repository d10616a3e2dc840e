// SRScaler with arbitrary formats, sizes, strides and windows. The pictures are allocated to the byte, each plane on
// its own where the descriptor form is used, so that the sanitizer sees any access beyond them.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/fourcc.h"
#include "pixconv/sr_scaler.h"
#include "tests/fuzz/entries.h"

namespace {

enum class Planes { Packed, Two, Three };

/// The geometry of a format as its definition gives it: `unitBytes` hold `unitPixels` pixels of plane 0; chroma
/// planes hold `chromaBytes` for each pair, or single, of chroma samples. Derived strides run bottom-up for
/// `bottomUp`.
struct FormatGeometry {
  uint32_t fourcc;
  Planes planes;
  int unitBytes;
  int unitPixels;
  int xShift;
  int yShift;
  int chromaBytes;
  bool bottomUp;
};

// clang-format off
constexpr FormatGeometry kFormats[] = {
    {ovFourCC("BGRA"), Planes::Packed, 4, 1, 0, 0, 0, true},   {ovFourCC("BGR4"), Planes::Packed, 4, 1, 0, 0, 0, true},
    {ovFourCC("BGR3"), Planes::Packed, 3, 1, 0, 0, 0, true},   {ovFourCC("R32A"), Planes::Packed, 4, 1, 0, 0, 0, true},
    {ovFourCC("R32C"), Planes::Packed, 4, 1, 0, 0, 0, true},   {ovFourCC("R24C"), Planes::Packed, 3, 1, 0, 0, 0, true},
    {ovFourCC("R565"), Planes::Packed, 2, 1, 0, 0, 0, true},   {ovFourCC("R555"), Planes::Packed, 2, 1, 0, 0, 0, true},
    {ovFourCC("b64a"), Planes::Packed, 8, 1, 0, 0, 0, true},   {ovFourCC("r64a"), Planes::Packed, 8, 1, 0, 0, 0, true},
    {ovFourCC("B32F"), Planes::Packed, 16, 1, 0, 0, 0, true},  {ovFourCC("VUYA"), Planes::Packed, 4, 1, 0, 0, 0, true},
    {ovFourCC("AYUV"), Planes::Packed, 4, 1, 0, 0, 0, true},   {ovFourCC("VUY4"), Planes::Packed, 4, 1, 0, 0, 0, true},
    {ovFourCC("Y410"), Planes::Packed, 4, 1, 0, 0, 0, true},   {ovFourCC("Y416"), Planes::Packed, 8, 1, 0, 0, 0, true},
    {ovFourCC("Y32F"), Planes::Packed, 16, 1, 0, 0, 0, true},  {ovFourCC("YUYV"), Planes::Packed, 4, 2, 0, 0, 0, false},
    {ovFourCC("YUY2"), Planes::Packed, 4, 2, 0, 0, 0, false},  {ovFourCC("YUNV"), Planes::Packed, 4, 2, 0, 0, 0, false},
    {ovFourCC("UYVY"), Planes::Packed, 4, 2, 0, 0, 0, false},  {ovFourCC("UYNV"), Planes::Packed, 4, 2, 0, 0, 0, false},
    {ovFourCC("HDYC"), Planes::Packed, 4, 2, 0, 0, 0, false},  {ovFourCC("v210"), Planes::Packed, 16, 6, 0, 0, 0, false},
    {ovFourCC("v216"), Planes::Packed, 8, 2, 0, 0, 0, false},  {ovFourCC("v410"), Planes::Packed, 4, 1, 0, 0, 0, false},
    {ovFourCC("Y210"), Planes::Packed, 8, 2, 0, 0, 0, false},  {ovFourCC("Y216"), Planes::Packed, 8, 2, 0, 0, 0, false},
    {ovFourCC("GRAY"), Planes::Packed, 1, 1, 0, 0, 0, false},  {ovFourCC(" Y16"), Planes::Packed, 2, 1, 0, 0, 0, false},
    {ovFourCC("P210"), Planes::Two, 2, 1, 1, 0, 4, false},     {ovFourCC("P216"), Planes::Two, 2, 1, 1, 0, 4, false},
    {ovFourCC("I444"), Planes::Three, 1, 1, 0, 0, 1, false},   {ovFourCC("I422"), Planes::Three, 1, 1, 1, 0, 1, false},
    {ovFourCC("I411"), Planes::Three, 1, 1, 2, 0, 1, false},   {ovFourCC("I420"), Planes::Three, 1, 1, 1, 1, 1, false},
    {ovFourCC("YV24"), Planes::Three, 1, 1, 0, 0, 1, false},   {ovFourCC("YV16"), Planes::Three, 1, 1, 1, 0, 1, false},
    {ovFourCC("YV12"), Planes::Three, 1, 1, 1, 1, 1, false},   {ovFourCC("YVU9"), Planes::Three, 1, 1, 2, 2, 1, false},
    {ovFourCC("W016"), Planes::Three, 2, 1, 1, 1, 2, false},   {ovFourCC("W010"), Planes::Three, 2, 1, 1, 1, 2, false},
    {ovFourCC("W009"), Planes::Three, 2, 1, 1, 1, 2, false},   {ovFourCC("W216"), Planes::Three, 2, 1, 1, 0, 2, false},
    {ovFourCC("W212"), Planes::Three, 2, 1, 1, 0, 2, false},   {ovFourCC("W416"), Planes::Three, 2, 1, 0, 0, 2, false},
    {ovFourCC("W411"), Planes::Three, 2, 1, 0, 0, 2, false},
};
// clang-format on

/// The fixed head of an input; the source's pixels follow, repeated as far as needed.
struct Header {
  uint8_t sourceFormat, destinationFormat;
  uint8_t sourceLayout, destinationLayout;
  int16_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
  uint32_t flags, mode;
  int32_t windows[8];
};
static_assert(sizeof(Header) == 52);

/// Sides beyond this make a run slow without reaching new code.
constexpr int kMaxSide = 520;
constexpr int kMaxPixels = 1 << 15;
constexpr int kMaxPadding = 63;
constexpr uint32_t kMaxWorkers = 4;

// The bits of a layout byte.
constexpr uint8_t kDescriptor = 0x1;       ///< Planes apart, through OV_FCC_EXT1.
constexpr uint8_t kDerivedStride = 0x2;    ///< A stride of 0, when the planes are not apart.
constexpr uint8_t kNegativeStrides = 0x4;  ///< Planes apart, stored bottom-up.
constexpr uint8_t kUnknownFormat = 0x8;    ///< A FourCC that names nothing.
constexpr int kPaddingShift = 4;

int sideOf(int16_t raw) { return raw % (kMaxSide + 1); }

/// A picture and its memory, laid out as SRScaler is told.
class FuzzPicture {
 public:
  FuzzPicture(const FormatGeometry& format, uint8_t layout, int width, int height) : _format(format) {
    const int columns = std::abs(width);
    const int rows = std::abs(height);
    const int padding = layout >> kPaddingShift & kMaxPadding;
    _fourcc = layout & kUnknownFormat ? ovFourCC("XXXX") : format.fourcc;
    _width = width;
    _height = height;
    if (layout & kDescriptor) {
      _layOutApart(columns, rows, padding, (layout & kNegativeStrides) != 0);
    } else {
      _layOutTogether(columns, rows, layout & kDerivedStride ? -1 : padding);
    }
  }

  void fill(FuzzInput pixels) {
    for (std::vector<uint8_t>& memory : _memory) {
      for (size_t i = 0; i < memory.size(); ++i) memory[i] = pixels.empty() ? uint8_t(i) : pixels[i % pixels.size()];
    }
  }

  uint32_t fourcc() const { return _descriptorUsed ? OV_FCC_EXT1 : _fourcc; }
  void* data() { return _descriptorUsed ? static_cast<void*>(&_descriptor) : _memory[0].data(); }
  int32_t stride() const { return _stride; }
  int32_t width() const { return _width; }
  int32_t height() const { return _height; }

 private:
  int planeCount() const { return _format.planes == Planes::Packed ? 1 : _format.planes == Planes::Two ? 2 : 3; }

  int64_t rowBytes(int plane, int columns) const {
    if (plane == 0) return (int64_t{columns} + _format.unitPixels - 1) / _format.unitPixels * _format.unitBytes;
    return int64_t{columns >> _format.xShift} * _format.chromaBytes;
  }

  int planeRows(int plane, int rows) const { return plane == 0 ? rows : rows >> _format.yShift; }

  void _layOutApart(int columns, int rows, int padding, bool negative) {
    _descriptorUsed = true;
    _descriptor = {0, _fourcc, _width, _height, {}, {}};
    for (int plane = 0; plane < planeCount(); ++plane) {
      const int64_t bytes = rowBytes(plane, columns);
      const int64_t stride = bytes + padding;
      const int planeRows = this->planeRows(plane, rows);
      // The last row ends where the memory does.
      std::vector<uint8_t>& memory = _memory.emplace_back(planeRows == 0 ? 1 : (planeRows - 1) * stride + bytes);
      _descriptor.strides[plane] = int32_t(negative ? -stride : stride);
      _descriptor.planes[plane] = memory.data() + (negative && planeRows > 0 ? (planeRows - 1) * stride : 0);
    }
  }

  void _layOutTogether(int columns, int rows, int padding) {
    int64_t stride = rowBytes(0, columns);
    if (padding < 0) {
      const int step = _format.fourcc == ovFourCC("v210") ? 128 : 4;
      stride = (stride + step - 1) / step * step;
    } else {
      stride += padding;
    }
    _stride = padding < 0 ? 0 : int32_t(stride);
    int64_t bytes = stride * rows;
    if (_format.planes == Planes::Two) bytes += stride * planeRows(1, rows);
    if (_format.planes == Planes::Three) bytes += 2 * (stride >> _format.xShift) * planeRows(1, rows);
    _memory.emplace_back(std::max<int64_t>(bytes, 1));
  }

  const FormatGeometry& _format;
  uint32_t _fourcc = 0;
  int32_t _width = 0;
  int32_t _height = 0;
  int32_t _stride = 0;
  bool _descriptorUsed = false;
  srs_ext_descriptor _descriptor{};
  std::vector<std::vector<uint8_t>> _memory;
};

/// Shrinks the height so that the picture stays small; the sign stays.
int boundedHeight(int width, int height) {
  const int columns = std::max(std::abs(width), 1);
  const int rows = std::min(std::abs(height), kMaxPixels / columns);
  return height < 0 ? -rows : rows;
}

}  // namespace

void fuzzScaler(FuzzInput input) {
  Header header;
  if (input.size() < sizeof header) return;
  std::memcpy(&header, input.data(), sizeof header);
  const FuzzInput pixels = input.subspan(sizeof header);

  const FormatGeometry& sourceFormat = kFormats[header.sourceFormat % std::size(kFormats)];
  const FormatGeometry& destinationFormat = kFormats[header.destinationFormat % std::size(kFormats)];
  const int sourceWidth = sideOf(header.sourceWidth);
  const int destinationWidth = sideOf(header.destinationWidth);
  FuzzPicture source(sourceFormat, header.sourceLayout, sourceWidth,
                     boundedHeight(sourceWidth, sideOf(header.sourceHeight)));
  FuzzPicture destination(destinationFormat, header.destinationLayout, destinationWidth,
                          boundedHeight(destinationWidth, sideOf(header.destinationHeight)));
  source.fill(pixels);
  destination.fill(pixels);

  // Any workers but the default, which would start one for each processor of the machine.
  const uint32_t workers = (header.flags & OV_SRS_WORKERS_MASK) / srsWorkers(1) % kMaxWorkers + 1;
  const uint32_t flags = (header.flags & ~OV_SRS_WORKERS_MASK) | srsWorkers(workers);
  SRScaler(flags, source.fourcc(), source.data(), source.stride(), source.width(), source.height(),
           destination.fourcc(), destination.data(), destination.stride(), destination.width(), destination.height(), 0,
           header.mode, header.windows, 0);
}
