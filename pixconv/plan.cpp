#include "pixconv/plan.h"

#include <algorithm>
#include <iterator>

#include "pixconv/geometry.h"
#include "pixconv/image.h"
#include "pixconv/paths.h"
#include "pixconv/stage_builder.h"

namespace pixconv {
namespace {

using enum Intermediate;
using enum srs_kernel_entry::Flag;

enum PlaneIndex { kLuma, kCb, kCr, kCorrection };

/// The most rows that a stage keeps for the sake of planes that read it at different paces. Where a steep reduction
/// would need more, some rows are made twice.
constexpr int kMaxSharedRows = 64;

bool isFourChannel(Intermediate layout) { return layout == XXXA_RGB || layout == XXXA_R32 || layout == XXXA_YUV; }

int planeCountOf(Intermediate layout) { return layout == L8 || isFourChannel(layout) ? 1 : layout == LLLC ? 4 : 3; }

const Axis& axisOf(const PlaneAxes& axes, int plane) {
  return plane == kLuma ? axes.luma : plane == kCorrection ? axes.correction : axes.chroma;
}

/// Puts the steps of a path in order, for one frame or field.
class PipelineBuilder {
 public:
  PipelineBuilder(const Conversion& conversion, const Path& path, int field)
      : _conversion(conversion),
        _kernels(*conversion.kernels),
        _unpacker(*path.unpacker),
        _transform(*path.transform),
        _packer(*path.packer),
        _geometry(geometryOf(conversion, field)),
        _stages(_kernels, conversion.filter, isFourChannel(_transform.via) ? 4 : 1),
        _wideWork(_unpacker.has(kWide) || _packer.has(kWide)),
        _wideResult(_packer.has(kWide)) {}

  Pipeline build() {
    unpack();
    if (_transform.via == PPPC) {
      scaleRowsFirst();
    } else {
      scaleColumnsFirst();
    }
    pack();
    blend();
    for (int index = 0; index < std::ssize(_planes); ++index) {
      const int width = axisOf(_geometry.x, index).outputs;
      _stages.deliver(_planes[index], index, width, rowBytesOf(*_conversion.destination.desc, index, width));
    }
    return _stages.finish(_conversion.destination->vertical.shift);
  }

 private:
  /// The usual order: each source row is scaled to the new width, and the vertical filter comes last.
  void scaleColumnsFirst() {
    if (_transform.changesMatrix) rematrixChroma();
    shareRowsBetweenPlanes();
    forEachPlane(&StageBuilder::scaleHorizontally, _geometry.x, _wideWork, _wideWork);
    if (_transform.via == MMMC) mergeCorrection(_wideWork);
    // With no vertical arithmetic to come, the merge narrows luma itself and rounds only once.
    if (_transform.via == LLLC && _conversion.filter == Filter::Nearest) mergeCorrection(_wideResult);
    forEachPlane(&StageBuilder::scaleVertically, _geometry.y, _wideResult, _wideResult);
    mergeCorrection(_wideResult);
  }

  /// Chroma reaches the destination's rows before its matrix changes, so the correction needs no vertical filter.
  void scaleRowsFirst() {
    forEachPlane(&StageBuilder::scaleVertically, _geometry.y, _wideWork, _wideWork);
    rematrixChroma();
    forEachPlane(&StageBuilder::scaleHorizontally, _geometry.x, packerMerges() ? _wideResult : _wideWork, _wideResult);
    mergeCorrection(_wideResult);
  }

  void forEachPlane(Plane (StageBuilder::*scale)(Plane, const Axis&, bool), const PlaneAxes& axes, bool wideLuma,
                    bool wideChroma) {
    for (int index = 0; index < std::ssize(_planes); ++index) {
      const bool wide = index == kCb || index == kCr ? wideChroma : wideLuma;
      _planes[index] = (_stages.*scale)(_planes[index], axisOf(axes, index), wide);
    }
  }

  /// The rows of the first `planes` planes, with the widths of the source or of the destination.
  std::vector<RowShape> shapesOf(int planes, int Axis::*side, bool wide) const {
    std::vector<RowShape> shapes;
    for (int index = 0; index < planes; ++index) {
      shapes.push_back({axisOf(_geometry.x, index).*side, sampleBytes(wide)});
    }
    return shapes;
  }

  void unpack() {
    const bool wide = _unpacker.has(kWide);
    for (const RowShape& shape : shapesOf(_conversion.source->planeCount(), &Axis::inputs, wide)) {
      _planes.push_back({shape, {.port = int(_planes.size())}});
    }
    // Between two RGB formats, YUV is only a go-between, and both kernels must agree on its matrix.
    const bool toRgb = _conversion.destination->model == ColourModel::Rgb;
    const bool bt709 = toRgb ? _conversion.sourceBt709 : _conversion.destinationBt709;
    applyEntry(_unpacker, constantsFor(_conversion.source, bt709),
               shapesOf(planeCountOf(_unpacker.intermediate), &Axis::inputs, wide));
  }

  void pack() {
    // The outputs have the sizes of the planes' samples here; deliver() widens them to the packed rows.
    applyEntry(_packer, constantsFor(_conversion.destination, _conversion.sourceBt709),
               shapesOf(_conversion.destination->planeCount(), &Axis::outputs, _wideResult));
  }

  void applyEntry(const srs_kernel_entry& entry, const KernelConstants& constants, std::span<const RowShape> outputs) {
    if (!entry.kernel) return;
    const RowKernel kernel = _kernels.*entry.kernel;
    if (!entry.has(kPerPlane)) {
      _planes = _stages.addStage(kernel, outputs[kLuma].width, constants, _planes, outputs);
    } else if (constants.spareBits != 0) {
      for (Plane& plane : _planes) plane = _stages.addColumnStage(kernel, {&plane, 1}, plane.sampleBytes, constants);
    }
  }

  KernelConstants constantsFor(const PixelFormat& format, bool bt709) const {
    return {.matrix = bt709 ? &kBt709 : &kBt601, .change = matrixChange(), .spareBits = format.spareBits};
  }

  const MatrixChange* matrixChange() const { return _conversion.sourceBt709 ? &kBt709To601 : &kBt601To709; }

  /// Replaces Cb and Cr and adds the correction plane.
  void rematrixChroma() {
    const RowKernel kernel = _planes[kCb].wide() ? _kernels.rematrix_p16_to_pc16
                             : _wideWork         ? _kernels.rematrix_p8_to_pc16
                                                 : _kernels.rematrix_p8_to_pc8;
    const RowShape shape = {_planes[kCb].width, sampleBytes(_wideWork)};
    const std::vector<Plane> changed =
        _stages.addStage(kernel, shape.width, {.change = matrixChange()}, std::span(_planes).subspan(kCb),
                         std::array{shape, shape, shape});
    _planes.resize(kCb);
    _planes.insert(_planes.end(), changed.begin(), changed.end());
  }

  bool packerMerges() const { return _packer.intermediate == LLLC; }

  /// Adds the correction plane to luma, unless there is none (any more) or the packer will.
  void mergeCorrection(bool wide) {
    if (std::ssize(_planes) <= kCorrection || packerMerges()) return;
    const RowKernel kernel = wide                    ? _kernels.merge_u16_u16
                             : _planes[kLuma].wide() ? _kernels.merge_u16_u8
                                                     : _kernels.merge_u8_u8;
    _planes[kLuma] =
        _stages.addColumnStage(kernel, std::array{_planes[kLuma], _planes[kCorrection]}, sampleBytes(wide));
    _planes.pop_back();
  }

  /// The unpacker and the re-matrix stage make several planes at once, but each plane's vertical filter runs ahead by
  /// its own taps. They keep enough rows for the slower planes to find theirs.
  void shareRowsBetweenPlanes() {
    if (_planes.back().stream.port == 0) return;
    int64_t rows = 1;
    for (int index = 0; index < std::ssize(_planes); ++index) {
      rows = std::max(rows, describeVerticalScale(axisOf(_geometry.y, index), _conversion.filter).reach());
    }
    if (_geometry.y.luma != _geometry.y.chroma) rows += _conversion.destination->vertical.factor();
    for (const Plane& plane : _planes) _stages.keepRows(plane, int(std::min<int64_t>(rows, kMaxSharedRows)));
  }

  /// Only rows that arrive in the destination's layout and matrix can be blended; any others overwrite it.
  void blend() {
    const Format format = _conversion.destination->format;
    const bool hasAlpha = format == Format::BGRA || format == Format::R32A || format == Format::VUYA;
    if (_conversion.blend == Blend::None || !hasAlpha || _packer.kernel || _unpacker.has(kChangesMatrix)) return;
    const RowKernel kernel =
        _conversion.blend == Blend::SourceOver ? _kernels.blend_source_over : _kernels.blend_destination_over;
    const RowShape shape = _planes[0];
    _planes = _stages.addStage(kernel, shape.width, {}, _planes, {&shape, 1});
  }

  const Conversion& _conversion;
  const KernelTable& _kernels;
  const srs_kernel_entry& _unpacker;
  const srs_transform_entry& _transform;
  const srs_kernel_entry& _packer;
  const srs_geometry _geometry;
  StageBuilder _stages;
  const bool _wideWork;    ///< Whether the steps in the middle have 16 bits: they do if either end has.
  const bool _wideResult;  ///< Whether the packer reads 16 bits.
  std::vector<Plane> _planes;
};

/// Every source plane needs a sample. Chroma planes of the destination may be empty, unless it is written in pairs.
bool isLargeEnough(const Conversion& conversion) {
  const PixelFormat& from = conversion.source;
  const PixelFormat& to = conversion.destination;
  return conversion.x.sourceSize >= from->horizontal.factor() &&
         conversion.fieldRows(conversion.y.sourceSize) >= from->vertical.factor() &&
         conversion.x.destinationSize >= (to->planeCount() == kMaxPlanes ? 1 : to->horizontal.factor()) &&
         conversion.fieldRows(conversion.y.destinationSize) >= 1;
}

}  // namespace

std::optional<Plan> srs_setup_conversion(const Conversion& conversion) {
  const bool changeMatrix = conversion.source->model == ColourModel::Yuv &&
                            conversion.destination->model == ColourModel::Yuv &&
                            conversion.sourceBt709 != conversion.destinationBt709;
  const std::optional<Path> path = findPath(conversion.source->format, conversion.destination->format, changeMatrix);
  if (!path || !isLargeEnough(conversion)) return std::nullopt;

  Plan plan = {conversion, {}};
  const int fields = conversion.interlaced ? 2 : 1;
  plan.pipelines.reserve(fields);
  for (int field = 0; field < fields; ++field) {
    plan.pipelines.push_back(PipelineBuilder(conversion, *path, field).build());
  }
  return plan;
}

}  // namespace pixconv
