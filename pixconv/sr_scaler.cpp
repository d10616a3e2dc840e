#include "pixconv/sr_scaler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "core/arch/cpu.h"
#include "pixconv/geometry.h"
#include "pixconv/image.h"
#include "pixconv/workspace.h"

namespace pixconv {
namespace {

/// As far as the 32-bit positions of a source window reach.
constexpr int kMaxSize = 1 << 23;

constexpr uint32_t kHdyc = ovFourCC("HDYC");

/// A source keeps its alpha only on the way into its own FourCC. "AYUV" is not listed, and so is weighted by its alpha.
constexpr struct {
  uint32_t withAlpha, withoutAlpha;
} kAlphaFormats[] = {{OV_FCC_BGRA, OV_FCC_BGR4}, {ovFourCC("R32A"), OV_FCC_R32C}, {ovFourCC("VUYA"), ovFourCC("VUY4")}};

/// The source or the destination, as the caller describes it.
struct Picture : srs_ext_descriptor {
  bool separatePlanes;

  int columns() const { return std::abs(width); }
  int rows() const { return std::abs(height); }
};

struct Request {
  uint32_t flags, mode;
  Picture source, destination;
  const int32_t* windows;

  bool scales() const { return !(mode & OV_SRS_NO_SCALING); }
};

Picture resolvePicture(uint32_t fourcc, const void* data, int32_t stride, int32_t width, int32_t height) {
  if (fourcc == OV_FCC_EXT1 && data) return {*static_cast<const srs_ext_descriptor*>(data), true};
  return {{0, fourcc, width, height, {stride}, {const_cast<void*>(data)}}, false};
}

srs_image imageOf(const Picture& picture, PixelFormat format, const Window& window) {
  return layOutImage(*format.desc, picture, picture.separatePlanes, window);
}

/// Whether every row of every plane ends where the next begins, or before; a row of a bottom-up plane begins where the
/// one below it ends.
bool rowsFitStrides(const Picture& picture, PixelFormat format) {
  const srs_image whole = imageOf(picture, format, {0, 0, picture.columns(), picture.rows()});
  return std::ranges::all_of(whole.planes,
                             [](const ImagePlane& plane) { return size_t(std::abs(plane.stride)) >= plane.rowBytes; });
}

/// The format that `picture` is taken to have, if it can be converted at all.
std::optional<PixelFormat> checkedFormat(const Picture& picture, uint32_t fourcc) {
  const auto isUsable = [](int32_t size) { return size != 0 && size >= -kMaxSize && size <= kMaxSize; };
  const std::optional<PixelFormat> format = srs_fourcc_to_format(fourcc);
  if (!format || !isUsable(picture.width) || !isUsable(picture.height)) return std::nullopt;
  const int planes = picture.separatePlanes ? (*format)->planeCount() : 1;
  if (std::count(picture.planes, picture.planes + planes, nullptr) != 0) return std::nullopt;
  return rowsFitStrides(picture, *format) ? format : std::nullopt;
}

uint32_t effectiveSourceFourCC(const Request& request) {
  const uint32_t fourcc = request.source.fourcc;
  for (const auto& [withAlpha, withoutAlpha] : kAlphaFormats) {
    if (fourcc == withAlpha && request.destination.fourcc != withAlpha) return withoutAlpha;
  }
  return fourcc;
}

/// All of `picture` or, without scaling, the part that both pictures have.
Window defaultWindow(const Request& request, const Picture& picture) {
  if (request.scales()) return {0, 0, picture.columns(), picture.rows()};
  return {0, 0, std::min(request.source.columns(), request.destination.columns()),
          std::min(request.source.rows(), request.destination.rows())};
}

std::optional<Window> destinationWindow(const Request& request) {
  const Picture& picture = request.destination;
  if (!(request.flags & OV_SRS_DESTINATION_WINDOW) || !request.windows) return defaultWindow(request, picture);
  const int32_t x0 = request.windows[4], y0 = request.windows[5], x1 = request.windows[6], y1 = request.windows[7];
  if (x0 < 0 || x0 > x1 || x1 >= picture.columns() || y0 < 0 || y0 > y1 || y1 >= picture.rows()) return std::nullopt;
  return Window{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

enum Direction { kHorizontal, kVertical };

Span sourceSpan(const Request& request, Direction direction, int sourceSize, int destinationSize) {
  if (!(request.flags & OV_SRS_SOURCE_WINDOW) || !request.windows || !request.scales()) {
    return alignWindow({0, int64_t{sourceSize - 1} * OV_SRS_SUBPIXELS}, destinationSize, SrsAlignment::Centred);
  }
  const auto alignment = SrsAlignment(request.mode >> (direction == kHorizontal ? 12 : 14) & 3);
  return alignWindow({request.windows[direction], request.windows[direction + 2]}, destinationSize, alignment);
}

Filter filterOf(const Request& request) {
  const uint32_t quality = request.mode & OV_SRS_QUALITY_MASK;
  if (quality == OV_SRS_QUALITY_NEAREST || !request.scales()) return Filter::Nearest;
  return quality == OV_SRS_QUALITY_BILINEAR ? Filter::TwoTaps : Filter::EightTaps;
}

Blend blendOf(const Request& request) {
  const uint32_t blend = request.flags & OV_SRS_BLEND_MASK;
  if (blend == OV_SRS_BLEND_SOURCE_OVER) return Blend::SourceOver;
  return blend == OV_SRS_BLEND_DESTINATION_OVER ? Blend::DestinationOver : Blend::None;
}

int workersOf(const Request& request) {
  const int workers = int((request.flags & OV_SRS_WORKERS_MASK) / srsWorkers(1));
  return workers != 0 ? workers : ov_arch_cpu_count(OV_CPU_COUNT_PROCESS);
}

Conversion describe(const Request& request, PixelFormat source, const Window& from, PixelFormat destination,
                    const Window& to) {
  return {
      .kernels = &activeKernels(),
      .source = source,
      .destination = destination,
      .sourceBt709 = (request.mode & OV_SRS_SOURCE_BT709) || request.source.fourcc == kHdyc,
      .destinationBt709 = (request.mode & OV_SRS_DESTINATION_BT709) || request.destination.fourcc == kHdyc,
      .x = {from.width, to.width, to.x % destination->horizontal.factor(),
            sourceSpan(request, kHorizontal, from.width, to.width)},
      .y = {from.height, to.height, to.y % destination->vertical.factor(),
            sourceSpan(request, kVertical, from.height, to.height)},
      .interlaced = (request.mode & OV_SRS_INTERLACED) != 0,
      .filter = filterOf(request),
      .blend = blendOf(request),
  };
}

/// The rows of a destination plane that the bands leave out: the last one when two fields cannot share them evenly,
/// and the last chroma row of a window that starts between two. Each becomes a copy of the row above.
struct LeftOverRows {
  int begin, end;

  LeftOverRows(const Conversion& conversion, int plane) {
    const Subsampling down = plane == 0 ? Subsampling{} : conversion.destination->vertical;
    const int rows = down.samplesOf(conversion.y.destinationSize);
    begin = conversion.interlaced ? rows - rows % 2 : rows;
    end = down.samplesOf(conversion.y.destinationSize + (plane == 0 ? 0 : conversion.y.parity));
  }

  bool haveRowAbove() const { return begin > 0 || begin == end; }
};

void fillLeftOverRows(const Conversion& conversion, const srs_image& image) {
  for (int index = 0; index < conversion.destination->planeCount(); ++index) {
    const ImagePlane& plane = image.planes[index];
    const LeftOverRows rows(conversion, index);
    for (int y = rows.begin; y < rows.end; ++y) std::memmove(plane.row(y), plane.row(y - 1), plane.rowBytes);
  }
}

bool convert(const Request& request) {
  const std::optional<PixelFormat> source = checkedFormat(request.source, effectiveSourceFourCC(request));
  const std::optional<PixelFormat> destination = checkedFormat(request.destination, request.destination.fourcc);
  if (!source || !destination) return false;
  const Window from = defaultWindow(request, request.source);
  const std::optional<Window> to = destinationWindow(request);
  if (!to) return false;
  const Conversion conversion = describe(request, *source, from, *destination, *to);
  if (!LeftOverRows(conversion, (*destination)->planeCount() - 1).haveRowAbove()) return false;

  const Workspace::Lease workspace = Workspace::lease();
  if (!workspace->prepare(conversion)) return false;
  const srs_image output = imageOf(request.destination, *destination, *to);
  workspace->run(imageOf(request.source, *source, from), output, workersOf(request));
  fillLeftOverRows(conversion, output);
  return true;
}

}  // namespace
}  // namespace pixconv

int SRScaler(uint32_t flags, uint32_t sourceFourCC, const void* source, int32_t sourceStride, int32_t sourceWidth,
             int32_t sourceHeight, uint32_t destinationFourCC, void* destination, int32_t destinationStride,
             int32_t destinationWidth, int32_t destinationHeight, int64_t, uint32_t mode, const int32_t* windows,
             int64_t) {
  using pixconv::resolvePicture;
  try {
    return pixconv::convert(
        {flags, mode, resolvePicture(sourceFourCC, source, sourceStride, sourceWidth, sourceHeight),
         resolvePicture(destinationFourCC, destination, destinationStride, destinationWidth, destinationHeight),
         windows});
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
