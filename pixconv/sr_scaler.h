#pragma once

// The pixel-format conversion and scaling engine.

#include <cstdint>

#include "core/base/export.h"
#include "core/base/fourcc.h"

// The flags word of SRScaler.

inline constexpr uint32_t OV_SRS_SOURCE_WINDOW = 0x1;           ///< Use the first four values of `windows`.
inline constexpr uint32_t OV_SRS_DESTINATION_WINDOW = 0x10000;  ///< Use the last four values of `windows`.
inline constexpr uint32_t OV_SRS_WORKERS_MASK = 0x3E;           ///< See srsWorkers().
/// Blending applies to a BGRA, R32A or VUYA destination whose source has the same format and matrix, or is scaled in
/// that format (BGR3 or b64a into BGRA, for instance). Any other conversion ignores it and overwrites the destination.
inline constexpr uint32_t OV_SRS_BLEND_MASK = 0xFF00;
inline constexpr uint32_t OV_SRS_BLEND_SOURCE_OVER = 0x100;
inline constexpr uint32_t OV_SRS_BLEND_DESTINATION_OVER = 0x300;

/// The flag bits that ask for `count` workers, of which at most 16 run; 0 asks for one per processor.
constexpr uint32_t srsWorkers(uint32_t count) { return count << 1 & OV_SRS_WORKERS_MASK; }

// The mode word of SRScaler.

inline constexpr uint32_t OV_SRS_QUALITY_MASK = 0xF;
inline constexpr uint32_t OV_SRS_QUALITY_NEAREST = 0;
inline constexpr uint32_t OV_SRS_QUALITY_BEST = 1;      ///< Eight taps, as are the codes from 3 up.
inline constexpr uint32_t OV_SRS_QUALITY_BILINEAR = 2;  ///< Two taps.
inline constexpr uint32_t OV_SRS_NO_SCALING = 0x10;     ///< Convert only the top-left region that both pictures have.
inline constexpr uint32_t OV_SRS_INTERLACED = 0x100;    ///< Convert the two fields apart.
inline constexpr uint32_t OV_SRS_SOURCE_BT601 = 0x1000000;  ///< The default.
inline constexpr uint32_t OV_SRS_SOURCE_BT709 = 0x2000000;
inline constexpr uint32_t OV_SRS_DESTINATION_BT601 = 0x10000000;  ///< The default.
inline constexpr uint32_t OV_SRS_DESTINATION_BT709 = 0x20000000;

/// How the samples of a given source window meet those of the destination.
enum class SrsAlignment : uint32_t {
  Centred,    ///< The two windows cover the same area.
  Start,      ///< The first samples coincide.
  End,        ///< The last samples coincide.
  EdgeToEdge  ///< Both do.
};

/// The mode bits that choose the alignment of each direction.
constexpr uint32_t srsAlignment(SrsAlignment horizontal, SrsAlignment vertical) {
  return uint32_t(horizontal) << 12 | uint32_t(vertical) << 14;
}

/// A source window counts in this many steps to the pixel.
inline constexpr int32_t OV_SRS_SUBPIXELS = 256;

/// In place of a FourCC: the data argument points to an srs_ext_descriptor, and the stride and size are not read.
inline constexpr uint32_t OV_FCC_EXT1 = ovFourCC("EXT1");

/// A picture whose planes lie anywhere. Strides and planes are in the format's own order: Y, V, U for YV12 and the
/// W formats; Y and the interleaved chroma for P210 and P216. Those that the format lacks are not read.
struct srs_ext_descriptor {
  uint32_t reserved;
  uint32_t fourcc;
  int32_t width;
  int32_t height;
  int32_t strides[3];  ///< In bytes, negative for rows stored bottom-up; the first may be 0, as the stride argument
                       ///< of SRScaler may.
  void* planes[3];     ///< The top-left sample of each plane.
};
static_assert(sizeof(srs_ext_descriptor) == 56);

/// Converts and scales one picture. Returns 1, or 0 with nothing written for an unknown FourCC, a pair of formats
/// without a conversion (GRAY and " Y16" convert only between themselves), an empty picture or source plane, a
/// null plane, a stride shorter than its plane's row, a size above 2^23, a destination too small for its pixel pairs,
/// fields or chroma rows, a destination window that is reversed or outside its picture, a v210 destination window
/// that starts or, but at the end of a row, ends inside a group of six pixels, and lack of memory. Any thread may call
/// at any time.
///
/// The formats are BGRA, BGR4, BGR3, R565, R555, b64a and B32F; the video-range R32A, R32C, R24C and r64a; VUYA (AYUV),
/// VUY4, YUYV (YUY2, YUNV), UYVY (UYNV; HDYC is always BT.709), I444, I422, I411, I420, YV24, YV16, YV12 and YVU9;
/// v210, v216, v410, P210, P216, Y210, Y216, Y410, Y416, Y32F, W009 to W016, W209 to W216 and W409 to W416; and the
/// grey formats GRAY and " Y16".
///
/// The data arguments point to the top-left pixel, or to a descriptor; they stay the caller's, and are used only
/// during the call. The two pictures must not overlap. A stride of 0 is derived from the width. Only then does the sign
/// of the height matter: when it is positive, RGB, VUYA, VUY4, Y410, Y416 and Y32F rows are stored bottom-up; when it
/// is negative, the rows of the other packed YUV formats are.
///
/// `windows` is null or eight values. The first four are x0, y0, x1, y1 of the first and last source sample in
/// OV_SRS_SUBPIXELS, and may be reversed to mirror; the others are x0, y0, x1, y1 in destination pixels, inclusive.
/// Nothing outside the destination window is written but chroma that a pixel inside shares with one outside, which the
/// window receives at either end.
OV_API int SRScaler(uint32_t flags, uint32_t sourceFourCC, const void* source, int32_t sourceStride,
                    int32_t sourceWidth, int32_t sourceHeight, uint32_t destinationFourCC, void* destination,
                    int32_t destinationStride, int32_t destinationWidth, int32_t destinationHeight, int64_t reserved1,
                    uint32_t mode, const int32_t* windows, int64_t reserved2);
