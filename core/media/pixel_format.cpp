/*
 * Holds the table of pixel formats and derives from it how many bytes the planes of a picture
 * take. The arithmetic is done once, in `wideLayout`, with 64-bit results; `ovFrameLayout` narrows
 * them to int after checking the limit. The two functions that return only a byte count differ
 * there: past the limit one gives 0, the other the full number.
 */
#include "core/media/pixel_format.h"

#include <algorithm>
#include <limits>

#include "core/base/detail/arithmetic.h"
#include "core/media/detail/frame_bytes.h"

namespace {

using enum OvColorModel;
using Components = std::array<OvPixelFormat::Component, 3>;

// Samples run Y U Y V, so Y lies at 0, 2, 4, U at 1, 5 and V at 3, 7. Offsets count samples, not
// bytes, which lets the 16-bit Y216 share this entry.
constexpr Components kYuyv = {{{0, 0, 2}, {0, 1, 4}, {0, 3, 4}}};
constexpr Components kUyvy = {{{0, 1, 2}, {0, 0, 4}, {0, 2, 4}}};
constexpr Components kPlanarUv = {{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}};
// The components stay in the order Y, U, V; only the plane numbers swap, as V is stored before U.
constexpr Components kPlanarVu = {{{0, 0, 1}, {2, 0, 1}, {1, 0, 1}}};
constexpr Components kThree = {{{0, 0, 3}, {0, 1, 3}, {0, 2, 3}}};
constexpr Components kThreeOfFour = {{{0, 0, 4}, {0, 1, 4}, {0, 2, 4}}};
// Blue, green and red lie at 3, 2 and 1; offset 0 belongs to none of them.
constexpr Components kArgb = {{{0, 3, 4}, {0, 2, 4}, {0, 1, 4}}};
constexpr Components kLumaOnly = {{{0, 0, 1}, {}, {}}};
constexpr Components kBitFields = {};

// clang-format off
constexpr OvPixelFormat kFormats[] = {
    //                       bytes per     row    chroma  bits per
    //           model planes pixel sample align  x  y    pixel sample
    {OV_FCC_YUYV, Yuv,  1,     2,    1,     1,    1, 0,   16,    8,    kYuyv},
    {OV_FCC_YUY2, Yuv,  1,     2,    1,     1,    1, 0,   16,    8,    kYuyv},
    {OV_FCC_UYVY, Yuv,  1,     2,    1,     1,    1, 0,   16,    8,    kUyvy},
    {OV_FCC_Y216, Yuv,  1,     4,    2,     1,    1, 0,   32,   16,    kYuyv},
    {OV_FCC_V210, Yuv,  1,    -1,    0,   128,    1, 0,   32,   10,    kBitFields},
    {OV_FCC_I420, Yuv,  3,     1,    1,     1,    1, 1,   12,    8,    kPlanarUv},
    {OV_FCC_YV12, Yuv,  3,     1,    1,     1,    1, 1,   12,    8,    kPlanarVu},
    {OV_FCC_I422, Yuv,  3,     1,    1,     1,    1, 0,   16,    8,    kPlanarUv},
    {OV_FCC_W016, Yuv,  3,     2,    2,     1,    1, 1,   24,   16,    kPlanarVu},
    {OV_FCC_BGR3, Rgb,  1,     3,    1,     4,    0, 0,   24,    8,    kThree},
    {OV_FCC_BGR4, Rgb,  1,     4,    1,     1,    0, 0,   32,    8,    kThreeOfFour},
    {OV_FCC_BGRA, Rgb,  1,     4,    1,     1,    0, 0,   32,    8,    kThreeOfFour},
    {OV_FCC_ARGB, Rgb,  1,     4,    1,     1,    0, 0,   32,    8,    kArgb},
    {OV_FCC_R32C, Rgb,  1,     4,    1,     1,    0, 0,   32,    8,    kThreeOfFour},
    {OV_FCC_R565, Rgb,  1,     2,    0,     1,    0, 0,    0,    8,    kBitFields},
    {OV_FCC_R555, Rgb,  1,     2,    0,     1,    0, 0,    0,    8,    kBitFields},
    {OV_FCC_B64A, Rgb,  1,     8,    2,     1,    0, 0,   64,   16,    kThreeOfFour},
    {OV_FCC_GRAY, Gray, 1,     1,    1,     4,    0, 0,    8,    8,    kLumaOnly},
    {OV_FCC_XYZ,  Xyz,  1,     6,    2,     8,    0, 0,   48,    8,    kThree},
};
// clang-format on

}  // namespace

std::span<const OvPixelFormat> ovPixelFormats() { return kFormats; }

const OvPixelFormat* ovFindPixelFormat(uint32_t fourcc) {
  const auto* found = std::ranges::find(kFormats, fourcc, &OvPixelFormat::fourcc);
  // The pointer leads into a constant table, so it stays valid and nobody frees it.
  return found == std::end(kFormats) ? nullptr : found;
}

namespace {

// The layout before any limit. Sizes that not even 64 bits hold saturate.
struct WideLayout {
  // Planes that a format lacks keep the zeros, which the limit check and the copies in
  // `ovFrameLayout` rely on.
  std::array<int64_t, OV_MAX_PLANES> strides{};
  std::array<int64_t, OV_MAX_PLANES> planeBytes{};
  int64_t totalBytes = 0;
};

WideLayout wideLayout(const OvPixelFormat& format, int width, int height,
                      const std::array<int, OV_MAX_PLANES>& minStrides) {
  WideLayout layout;
  for (int i = 0; i < format.planes; ++i) {
    // For v210 at width 1280, 214 groups of 16 bytes make 3424, rounded up to 27 * 128 = 3456.
    int64_t stride = format.defaultStride(width);
    // W016 chroma follows the final luma stride, so plane 0 must come first: at width 8 with a
    // minimum luma stride of 32, its chroma stride is 16. In I420 it would stay 4, whatever the
    // luma stride.
    if (i > 0) stride = format.fourcc == OV_FCC_W016 ? layout.strides[0] / 2 : format.rowBytes(i, width);
    // A larger minimum is taken as it is, without rounding to the row alignment.
    layout.strides[i] = std::max<int64_t>(stride, minStrides[i]);
    // At an odd height a 4:2:0 chroma plane ends in half a row that holds no samples.
    layout.planeBytes[i] = saturateTo<int64_t>(Int128{layout.strides[i]} * height >> (i > 0 ? format.chromaShiftY : 0));
    // I420 at 5 x 5 has 25 luma bytes and 2 * 5 / 2 = 5 in each chroma plane, 35 in all.
    layout.totalBytes = saturateTo<int64_t>(Int128{layout.totalBytes} + layout.planeBytes[i]);
  }
  return layout;
}

}  // namespace

std::optional<OvFrameLayout> ovFrameLayout(const OvPixelFormat& format, int width, int height,
                                           const std::array<int, OV_MAX_PLANES>& minStrides) {
  // Leaves room for the tail, so that the picture and its tail together still fit an int.
  constexpr int64_t kMaxBytes = std::numeric_limits<int>::max() - OV_FRAME_TAIL_BYTES;
  if (width < 0 || height < 0) return std::nullopt;

  const WideLayout wide = wideLayout(format, width, height, minStrides);
  // The strides need their own test: at height 0 the total is 0 however wide the rows are, and a
  // huge stride would be cut when narrowed. No plane is larger than the total, so the planes need
  // none.
  if (wide.totalBytes > kMaxBytes || std::ranges::any_of(wide.strides, [](int64_t s) { return s > kMaxBytes; })) {
    return std::nullopt;
  }
  OvFrameLayout layout;
  std::ranges::copy(wide.strides, layout.strides.begin());
  std::ranges::copy(wide.planeBytes, layout.planeBytes.begin());
  layout.totalBytes = int(wide.totalBytes);
  return layout;
}

int64_t ovFrameBytesBeyondLimit(uint32_t fourcc, int width, int height) {
  const OvPixelFormat* format = ovFindPixelFormat(fourcc);
  // BGR4 at 40000 x 40000 gives 6,400,000,000 here, where `ovFrameBytes` gives 0.
  return format && width >= 0 && height >= 0 ? wideLayout(*format, width, height, {}).totalBytes : 0;
}

int ovFrameBytes(uint32_t fourcc, int width, int height) {
  const OvPixelFormat* format = ovFindPixelFormat(fourcc);
  const std::optional<OvFrameLayout> layout = format ? ovFrameLayout(*format, width, height) : std::nullopt;
  // The tail that a frame allocates is not counted.
  return layout ? layout->totalBytes : 0;
}
