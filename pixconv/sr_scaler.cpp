#include "pixconv/sr_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
  return layOutImage(*format.desc, picture, picture.separatePlanes, window, wholeGroupsOf(*format.desc, window));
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

/// The destination window as it is converted. One that starts or ends inside a group of pixels that share chroma
/// takes in the rest of the group, so that its chroma is made from all of its pixels.
struct Placement {
  Window window;
  int before = 0, after = 0;  ///< Pixels of `window` outside the caller's, whose luma is left as it was.
};

std::optional<Placement> placementOf(const Request& request, PixelFormat format) {
  const std::optional<Window> given = destinationWindow(request);
  if (!given) return std::nullopt;
  Placement placement = {*given};
  const int end = given->x + given->width, columns = request.destination.columns();
  const int group = format->unitPixels, factor = format->horizontal.factor();
  if (group > factor) {
    // Pixels of a group share words with each other's samples, so a window holds whole groups but at a row's end.
    const bool whole = given->x % group == 0 && (end % group == 0 || end == columns);
    return whole ? std::optional(placement) : std::nullopt;
  }
  placement.before = given->x % factor;
  if (end % factor != 0) placement.after = std::min(factor - end % factor, columns - end);
  placement.window.x -= placement.before;
  placement.window.width += placement.before + placement.after;
  return placement;
}

/// Keeps the luma of the pixels that come with the window.
void keepLumaBeside(ImagePlane& luma, const srs_format_desc& format, const Placement& placement) {
  if (format.hasPairs()) {
    const size_t sample = format.unitBytes / 4;
    if (placement.before != 0) luma.kept[0] = {format.pairLuma[0] * sample, sample};
    if (placement.after != 0) luma.kept[1] = {luma.rowBytes - format.unitBytes + format.pairLuma[1] * sample, sample};
  } else {
    const size_t sample = format.unitBytes;
    luma.kept[0] = {0, placement.before * sample};
    luma.kept[1] = {luma.rowBytes - placement.after * sample, placement.after * sample};
  }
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

/// The span of `outputs` samples with as many more at the same step before and after.
Span widened(Span span, int outputs, int before, int after) {
  const double step = outputs > 1 ? double(span.last - span.first) / (outputs - 1) : 0;
  return {span.first - std::llround(before * step), span.last + std::llround(after * step)};
}

Conversion describe(const Request& request, PixelFormat source, const Window& from, PixelFormat destination,
                    const Placement& placement) {
  const Window& to = placement.window;
  const int givenWidth = to.width - placement.before - placement.after;
  const Span across = sourceSpan(request, kHorizontal, from.width, givenWidth);
  const bool interlaced = (request.mode & OV_SRS_INTERLACED) != 0;
  return {
      .kernels = &activeKernels(),
      .source = source,
      .destination = destination,
      .sourceBt709 = (request.mode & OV_SRS_SOURCE_BT709) || request.source.fourcc == kHdyc,
      .destinationBt709 = (request.mode & OV_SRS_DESTINATION_BT709) || request.destination.fourcc == kHdyc,
      .x = {from.width, to.width, to.x % destination->horizontal.factor(),
            destination->horizontal.samplesOf(to.x, to.width, request.destination.columns()),
            widened(across, givenWidth, placement.before, placement.after)},
      // Fields share no chroma rows: those of a window that starts between two are made from the rows above.
      .y = {from.height, to.height, to.y % destination->vertical.factor(),
            interlaced ? destination->vertical.samplesOf(to.height)
                       : destination->vertical.samplesOf(to.y, to.height, request.destination.rows()),
            sourceSpan(request, kVertical, from.height, to.height)},
      .interlaced = interlaced,
      .filter = filterOf(request),
      .blend = blendOf(request),
  };
}

/// The rows of a destination plane that the bands of fields leave out: the last one when two fields cannot share them
/// evenly, and the chroma rows below the last whole one that a window shares with rows outside it. Each becomes a copy
/// of the row above.
struct LeftOverRows {
  int begin, end;

  /// `sharedChromaRows`: those that hold a row of the destination window.
  LeftOverRows(const Conversion& conversion, int plane, int sharedChromaRows) {
    const Subsampling down = plane == 0 ? Subsampling{} : conversion.destination->vertical;
    const Extent& y = conversion.y;
    if (!conversion.interlaced) {
      begin = end = plane == 0 ? y.destinationSize : y.chromaSamples;
      return;
    }
    const int rows = down.samplesOf(y.destinationSize);
    begin = rows - rows % 2;
    end = plane == 0 || down.shift == 0 ? rows : sharedChromaRows;
  }

  bool haveRowAbove() const { return begin > 0 || begin == end; }
};

void fillLeftOverRows(const Conversion& conversion, const srs_image& image, int sharedChromaRows) {
  for (int index = 0; index < conversion.destination->planeCount(); ++index) {
    const ImagePlane& plane = image.planes[index];
    const LeftOverRows rows(conversion, index, sharedChromaRows);
    for (int y = rows.begin; y < rows.end; ++y) plane.write(y, plane.row(y - 1));
  }
}

bool convert(const Request& request) {
  const std::optional<PixelFormat> source = checkedFormat(request.source, effectiveSourceFourCC(request));
  const std::optional<PixelFormat> destination = checkedFormat(request.destination, request.destination.fourcc);
  if (!source || !destination) return false;
  const Window from = defaultWindow(request, request.source);
  const std::optional<Placement> to = placementOf(request, *destination);
  if (!to) return false;
  const Conversion conversion = describe(request, *source, from, *destination, *to);
  const int sharedChromaRows =
      (*destination)->vertical.samplesOf(to->window.y, to->window.height, request.destination.rows());
  if (!LeftOverRows(conversion, (*destination)->planeCount() - 1, sharedChromaRows).haveRowAbove()) return false;

  const Workspace::Lease workspace = Workspace::lease();
  if (!workspace->prepare(conversion)) return false;
  srs_image output = layOutImage(*destination->desc, request.destination, request.destination.separatePlanes,
                                 to->window, {conversion.x.chromaSamples, conversion.y.chromaSamples});
  keepLumaBeside(output.planes[0], *destination->desc, *to);
  workspace->run(imageOf(request.source, *source, from), output, workersOf(request));
  fillLeftOverRows(conversion, output, sharedChromaRows);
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
