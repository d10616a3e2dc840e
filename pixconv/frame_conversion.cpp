// The engine applied to frames, and the conversions of core/media/color_converter.h that need it.

#include "pixconv/frame_conversion.h"

#include <cstring>

#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/media/color_converter.h"
#include "pixconv/kernels/pixel_kernels.h"
#include "pixconv/sr_scaler.h"

namespace {

// The descriptor borrows the frame's plane pointers, so the frame must outlive it and must not be
// reshaped while it is in use.
srs_ext_descriptor describe(pixconv::FrameAs picture) {
  const OvFrame& frame = picture.frame;
  srs_ext_descriptor descriptor = {0, picture.fourcc, frame.width(), frame.height(), {}, {}};
  for (int i = 0; i < frame.planes(); ++i) {
    descriptor.strides[i] = frame.stride(i);
    descriptor.planes[i] = frame.plane(i);
  }
  return descriptor;
}

constexpr int kGroupPixels = pixconv::V210Group::kPixels;
constexpr int kGroupBytes = pixconv::V210Group::bytesOf(kGroupPixels);

// Each pair takes two luma samples and one of each chroma, so pair 2 is y[4], y[5], u[2] and v[2].
// All inputs must hold a full group.
void packV210Group(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v) {
  constexpr auto widen = pixconv::normalise<uint8_t, uint16_t>;
  pixconv::V210Group group;
  for (int pair = 0; pair < kGroupPixels / 2; ++pair) {
    group.setPair(pair, {widen(y[2 * pair]), widen(y[2 * pair + 1]), {widen(u[pair]), widen(v[pair])}});
  }
  std::memcpy(out, group.words.data(), kGroupBytes);
}

void packV210Row(uint8_t* out, size_t stride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width) {
  uint8_t* const end = out + stride;
  int x = 0;
  for (; x + kGroupPixels <= width; x += kGroupPixels, out += kGroupBytes) {
    packV210Group(out, y + x, u + x / 2, v + x / 2);
  }
  // Clears the rest of the row before the part group is written, as the other way round would
  // erase that group. At width 1280, 213 groups cover 1278 pixels and the last 2 go through
  // `last`, padded with zeros. The stride must have room for that whole group.
  std::memset(out, 0, end - out);

  if (const int rest = width - x; rest > 0) {
    uint8_t last[3][kGroupPixels] = {};
    std::memcpy(last[0], y + x, rest);
    std::memcpy(last[1], u + x / 2, rest / 2);
    std::memcpy(last[2], v + x / 2, rest / 2);
    packV210Group(out, last[0], last[1], last[2]);
  }
}

}  // namespace

bool pixconv::convertFrame(FrameAs source, FrameAs destination, uint32_t mode, uint32_t flags, const int32_t* windows) {
  const srs_ext_descriptor from = describe(source);
  srs_ext_descriptor to = describe(destination);
  return SRScaler(flags, OV_FCC_EXT1, &from, 0, 0, 0, OV_FCC_EXT1, &to, 0, 0, 0, 0, mode, windows, 0) != 0;
}

void ovColorYUYVToI422(const OvFrame& in, OvFrame& out) {
  // Reshaping `out` would change the source too if both are one frame, so a second OvFrame stands
  // in as the source.
  if (&in == &out) return ovColorYUYVToI422(OvFrame(in), out);
  OV_ASSERT(out.reshape(OV_FCC_I422, in.width(), in.height()) == OV_OK);
  const uint32_t mode = OV_SRS_QUALITY_BEST | (in.framerate.interlaced() ? OV_SRS_INTERLACED : 0);
  OV_ASSERT(pixconv::convertFrame({in, in.four_cc()}, {out, OV_FCC_I422}, mode), "SRScaler() failed");
}

// `out` must hold height times the default stride. `work` is reshaped to I422 and still holds the
// planar picture afterwards.
void ovColorYUYVToV210(const OvFrame& in, unsigned char* out, OvFrame& work) {
  ovColorYUYVToI422(in, work);
  const size_t stride = ovFindPixelFormat(OV_FCC_V210)->defaultStride(work.width());
  for (int y = 0; y < work.height(); ++y) {
    packV210Row(out + y * stride, stride, work.row(y, 0), work.row(y, 1), work.row(y, 2), work.width());
  }
}
