#pragma once

// Adds stages to a pipeline: single kernels, and the chains that scale a plane.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "pixconv/conversion.h"
#include "pixconv/pipeline.h"
#include "pixconv/scale_tables.h"

namespace pixconv {

/// The width and depth of a plane's rows.
struct RowShape {
  int width = 0;  ///< In pixels.
  int sampleBytes = 1;

  bool wide() const { return sampleBytes == 2; }
};

constexpr int sampleBytes(bool wide) { return wide ? 2 : 1; }

struct Plane : RowShape {
  Stream stream;
};

class StageBuilder {
 public:
  /// All planes that are scaled have `channels` interleaved samples to a pixel.
  StageBuilder(const KernelTable& kernels, Filter filter, int channels);

  /// Adds a stage that makes `outputs` from the same row of each of `inputs`.
  std::vector<Plane> addStage(RowKernel kernel, int count, const KernelConstants& constants,
                              std::span<const Plane> inputs, std::span<const RowShape> outputs);

  /// Adds a stage with one output, whose kernel counts samples.
  Plane addColumnStage(RowKernel kernel, std::span<const Plane> inputs, int outputSampleBytes,
                       const KernelConstants& constants = {});

  Plane scaleHorizontally(Plane plane, const Axis& axis, bool wideOutput);
  Plane scaleVertically(Plane plane, const Axis& axis, bool wideOutput);

  /// Makes the stage behind `plane`, if there is one, remember at least `rows` rows.
  void keepRows(const Plane& plane, int rows);

  /// Makes `plane` the result for a plane of the destination, whose rows are `width` pixels and `rowBytes` bytes long.
  void deliver(const Plane& plane, int destinationPlane, int width, size_t rowBytes);

  /// Lays out the bands' memory and hands the pipeline over.
  Pipeline finish(int chromaRowShift);

 private:
  template <class Table>
  using TablesByAxis = std::vector<std::pair<Axis, const Table*>>;

  size_t bytesOf(const RowShape& shape) const { return size_t(shape.width) * _channels * shape.sampleBytes; }
  Plane addRowStage(RowKernel kernel, const Plane& input, RowShape output, const HorizontalFilter* table = nullptr);
  /// Makes m samples of a row of 2m + 1, centred on every other one from the second on (see srs_scale_desc).
  Plane addHalvingStage(RowKernel halver, Plane plane, int outputSampleBytes);
  Plane addVerticalStage(const DepthKernels& kernels, const Plane& input, bool wideOutput, int taps, int lastInputRow,
                         const VerticalTaps* table);
  Plane changeDepth(const Plane& plane, bool wide);
  Plane filterWithTwoTaps(Plane plane, const srs_scale_desc& scale, const HorizontalFilter* table, bool wideOutput);
  Plane filterWithEightTaps(Plane plane, const srs_scale_desc& scale, const HorizontalFilter* table, bool wideOutput);
  const int32_t* rowMapFor(const Axis& axis, const srs_scale_desc& scale);

  const KernelTable& _kernels;
  const HorizontalKernels& _horizontal;
  const Filter _filter;
  const int _channels;
  Pipeline _pipeline;

  // Planes with equal axes share their tables. All planes enter the vertical filter at the same depth.
  TablesByAxis<HorizontalFilter> _horizontalFilters[2];  ///< For 8-bit and for 16-bit input.
  TablesByAxis<std::vector<VerticalTaps>> _verticalTaps;
  TablesByAxis<std::vector<int32_t>> _rowMaps;
};

}  // namespace pixconv
