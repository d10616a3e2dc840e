/*
 * Turns requests for kernels and scaling into the ordered stages of one Pipeline. Each call that
 * adds a stage returns Plane handles naming the stage and port that make the rows, and later calls
 * take these as inputs, so a stage stands after those it reads. Crops and row maps change only the
 * handle, without a stage. Vertical filters enlarge the ring of the stage they read, and deliver()
 * ties a handle to a destination plane. finish() must come last, since it lays out memory from the
 * final ring sizes and row lengths.
 */
#include "pixconv/stage_builder.h"

#include <algorithm>
#include <bit>

namespace pixconv {
namespace {

/// The table already made for `axis`, or a new one that is kept in `store`.
template <class Table>
const Table& tableFor(const Axis& axis, std::vector<std::pair<Axis, const Table*>>& known, std::list<Table>& store,
                      auto make) {
  // The axis is the whole key, so anything else that shapes a table must be equal for all users of
  // one cache. Filter and channels are fixed for a builder; horizontal filters, which also depend
  // on the input depth, have a cache for each depth.
  for (const auto& [knownAxis, table] : known) {
    if (knownAxis == axis) return *table;
  }
  // A list never moves its elements, so pointers already handed to stages stay valid as more
  // tables are added.
  known.emplace_back(axis, &store.emplace_back(make()));
  return store.back();
}

}  // namespace

// Any channel count but 1 selects the four-channel kernels. The kernel table is held by reference
// and must outlive the builder.
StageBuilder::StageBuilder(const KernelTable& kernels, Filter filter, int channels)
    : _kernels(kernels),
      _horizontal(channels == 1 ? kernels.planar : kernels.fourChannels),
      _filter(filter),
      _channels(channels) {}

std::vector<Plane> StageBuilder::addStage(RowKernel kernel, int count, const KernelConstants& constants,
                                          std::span<const Plane> inputs, std::span<const RowShape> outputs) {
  const int index = int(_pipeline.stages.size());
  srs_stage& stage = _pipeline.stages.emplace_back();
  stage.kernel = kernel;
  stage.count = count;
  stage.constants = constants;
  for (const Plane& input : inputs) stage.inputs.push_back(input.stream);
  std::vector<Plane> planes;
  for (const RowShape& shape : outputs) {
    planes.push_back({shape, {.stage = index, .port = int(planes.size())}});
    stage.outputs.push_back({.bytes = bytesOf(shape)});
  }
  return planes;
}

// The kernel treats all samples alike, so channels merely multiply its count: 100 pixels of four
// channels are 400 samples. The width comes from the first input alone.
Plane StageBuilder::addColumnStage(RowKernel kernel, std::span<const Plane> inputs, int outputSampleBytes,
                                   const KernelConstants& constants) {
  const RowShape output = {inputs[0].width, outputSampleBytes};
  return addStage(kernel, output.width * _channels, constants, inputs, {&output, 1})[0];
}

// Unlike a column stage, this one counts output pixels, not samples.
Plane StageBuilder::addRowStage(RowKernel kernel, const Plane& input, RowShape output, const HorizontalFilter* table) {
  return addStage(kernel, output.width, {.horizontal = table}, {&input, 1}, {&output, 1})[0];
}

// Skipping one pixel puts the first output on the second input; a row of 9 gives (9 - 1) / 2 = 4.
// The plane is a copy, so other readers of the same stream keep their offset.
Plane StageBuilder::addHalvingStage(RowKernel halver, Plane plane, int outputSampleBytes) {
  plane.stream.offset += bytesOf({1, plane.sampleBytes});
  return addRowStage(halver, plane, {(plane.width - 1) / 2, outputSampleBytes});
}

Plane StageBuilder::addVerticalStage(const DepthKernels& kernels, const Plane& input, bool wideOutput, int taps,
                                     int lastInputRow, const VerticalTaps* table) {
  // The stage that makes the input must still hold all the rows that the taps span.
  keepRows(input, taps);
  const Plane output = addColumnStage(kernels.pick(input.wide(), wideOutput), {&input, 1}, sampleBytes(wideOutput));
  // This is the stage that addColumnStage has just appended, so nothing may be added in between.
  srs_stage& stage = _pipeline.stages.back();
  stage.taps = taps;
  stage.lastInputRow = lastInputRow;
  stage.verticalTaps = table;
  return output;
}

Plane StageBuilder::changeDepth(const Plane& plane, bool wide) {
  if (plane.wide() == wide) return plane;
  return addColumnStage(wide ? _kernels.row_u8_to_u16 : _kernels.row_u16_to_u8, {&plane, 1}, sampleBytes(wide));
}

Plane StageBuilder::scaleHorizontally(Plane plane, const Axis& axis, bool wideOutput) {
  srs_scale_desc scale = describeHorizontalScale(axis, _filter);
  if (scale.isPlainRun()) {
    // A run of adjacent pixels needs no filter: the stream just starts later. If the first pixel
    // is 10, four 8-bit channels move it by 40 bytes.
    plane.stream.offset += bytesOf({scale.nearest(0), plane.sampleBytes});
    plane.width = scale.count;
    return changeDepth(plane, wideOutput);
  }
  if (scale.filter == Filter::TwoTaps && scale.halvings > 0) {
    // Only the last triangle halving has short ends (see TriangleHalver), and only the samples that its outputs
    // depend on are made: the main filter leaves out 2^(halvings - 1) at either end.
    const int unread = 1 << (scale.halvings - 1);
    // With two halvings and a count of 403, two samples go at either end, leaving 399; the inner
    // halving then makes 199 and the last one 100, as many as two plain halvings make of 403.
    scale.start += unread * scale.step;
    scale.count -= 2 * unread;
  }
  const HorizontalFilter* table = &tableFor(axis, _horizontalFilters[plane.wide()], _pipeline.horizontalFilters,
                                            [&] { return makeHorizontalFilter(scale, plane.sampleBytes, _channels); });
  if (scale.filter == Filter::EightTaps) return filterWithEightTaps(plane, scale, table, wideOutput);
  if (scale.filter == Filter::TwoTaps) return filterWithTwoTaps(plane, scale, table, wideOutput);
  const RowKernel pick = plane.wide() ? _horizontal.h1_u16 : _horizontal.h1_u8;
  return changeDepth(addRowStage(pick, plane, {scale.count, plane.sampleBytes}, table), wideOutput);
}

Plane StageBuilder::filterWithTwoTaps(Plane plane, const srs_scale_desc& scale, const HorizontalFilter* table,
                                      bool wideOutput) {
  const RowKernel filter = plane.wide() ? _horizontal.h2_u16 : _horizontal.h2_u8;
  plane = addRowStage(filter, plane, {scale.count, plane.sampleBytes}, table);
  // Widening comes before the halvings, so that they round at 16 bits when either end is wide;
  // narrowing waits until after the last.
  plane = changeDepth(plane, plane.wide() || wideOutput);
  const RowKernel inner = plane.wide() ? _horizontal.hhalf3_inner_u16 : _horizontal.hhalf3_inner_u8;
  for (int i = 1; i < scale.halvings; ++i) plane = addHalvingStage(inner, plane, plane.sampleBytes);
  if (scale.halvings > 0) {
    // The last, with short ends, makes m samples of 2m - 1 (see scaleHorizontally).
    const RowKernel last = plane.wide() ? _horizontal.hhalf3_u16 : _horizontal.hhalf3_u8;
    plane = addRowStage(last, plane, {(plane.width + 1) / 2, plane.sampleBytes});
  }
  return changeDepth(plane, wideOutput);
}

Plane StageBuilder::filterWithEightTaps(Plane plane, const srs_scale_desc& scale, const HorizontalFilter* table,
                                        bool wideOutput) {
  const bool wide = plane.wide() || wideOutput;
  RowKernel filter = plane.wide() ? _horizontal.h8_u16_u16 : wide ? _horizontal.h8_u8_u16 : _horizontal.h8_u8_u8;
  // Both special kernels are for 8 bits in and out; with 16 bits at either end, the general filter
  // serves these phases too.
  if (!wide && table->fixedPhases == FixedPhases::Doubling) filter = _horizontal.h8_u8_doubling;
  if (!wide && table->fixedPhases == FixedPhases::Halving) filter = _horizontal.h8_u8_halving;
  plane = addRowStage(filter, plane, {scale.count, sampleBytes(wide)}, table);
  if (scale.halvings == 0) return changeDepth(plane, wideOutput);

  // The halvers work on signed samples of twice the size.
  const RowKernel firstHalver = wide ? _horizontal.hhalf_u16 : _horizontal.hhalf_u8;
  const RowKernel laterHalver = wide ? _horizontal.hhalf_s32 : _horizontal.hhalf_s16;
  for (int i = 0; i < scale.halvings; ++i) {
    plane = addHalvingStage(i == 0 ? firstHalver : laterHalver, plane, 2 * sampleBytes(wide));
  }
  // changeDepth() cannot do this, since wide() looks only at the size: it would take the signed
  // 16-bit samples for 16-bit pixels and the 32-bit ones for narrow.
  const RowKernel narrower = wideOutput ? _kernels.hnarrow_s32_u16
                             : wide     ? _kernels.hnarrow_s32_u8
                                        : _kernels.hnarrow_s16_u8;
  return addColumnStage(narrower, {&plane, 1}, sampleBytes(wideOutput));
}

const int32_t* StageBuilder::rowMapFor(const Axis& axis, const srs_scale_desc& scale) {
  // Null stands for rows in their own order. A run that starts further down still needs a map,
  // such as 10, 11, 12.
  if (scale.isPlainRun() && scale.start == 0) return nullptr;
  const auto makeMap = [&] {
    std::vector<int32_t> rows(scale.count);
    for (int y = 0; y < scale.count; ++y) rows[y] = scale.nearest(y);
    return rows;
  };
  return tableFor(axis, _rowMaps, _pipeline.rowMaps, makeMap).data();
}

Plane StageBuilder::scaleVertically(Plane plane, const Axis& axis, bool wideOutput) {
  const srs_scale_desc scale = describeVerticalScale(axis, _filter);
  if (scale.filter == Filter::Nearest) {
    // The map travels with the stream to whatever reads it next. If the depth changes, that stage
    // applies it and its output has none.
    plane.stream.rowMap = rowMapFor(axis, scale);
    return changeDepth(plane, wideOutput);
  }
  const bool eightTaps = scale.filter == Filter::EightTaps;
  const bool wideBetween = plane.wide() || wideOutput;
  const auto& table =
      tableFor(axis, _verticalTaps, _pipeline.verticalTaps, [&] { return makeVerticalTaps(scale, plane.wide()); });
  plane = addVerticalStage(eightTaps ? _kernels.v8 : _kernels.v2, plane, scale.halvings == 0 ? wideOutput : wideBetween,
                           scale.taps(), scale.lastInput, table.data());
  // Nothing is trimmed here; each halving gets the index of its last input row instead. For 403
  // filtered rows and two halvings these are 402 and then 404 / 2 - 2 = 200.
  for (int i = 1; i <= scale.halvings; ++i) {
    plane =
        addVerticalStage(eightTaps ? _kernels.v7h : _kernels.v3h, plane, i == scale.halvings ? wideOutput : wideBetween,
                         scale.halvingTaps(), ((scale.count + 1) >> (i - 1)) - 2, nullptr);
  }
  return plane;
}

void StageBuilder::keepRows(const Plane& plane, int rows) {
  if (plane.stream.stage == Stream::kPicture) return;
  int& ringRows = _pipeline.stages[plane.stream.stage].ringRows;
  // Several stages may read one ring, so it only grows. Sizes are rounded up to powers of two: 3
  // rows take 4, and 7 take 8.
  ringRows = std::max(ringRows, int(std::bit_ceil(unsigned(rows))));
}

void StageBuilder::deliver(const Plane& plane, int destinationPlane, int width, size_t rowBytes) {
  const Stream& stream = plane.stream;
  _pipeline.results[destinationPlane] = stream;
  // Picture rows and mapped rows are not made in destination order by a stage, so no stage output
  // can be pointed at the destination.
  if (stream.stage == Stream::kPicture || stream.rowMap) return;
  srs_stage::Output& output = _pipeline.stages[stream.stage].outputs[stream.port];
  // A stage whose rows are longer, as when the stream was cropped afterwards, would write beyond
  // the wanted pixels, so it keeps to its own memory.
  if (output.bytes != bytesOf({width, plane.sampleBytes})) return;
  output.destinationPlane = destinationPlane;
  // Where the destination keeps bytes of a row, the row is made in the band's memory and copied, so it must hold all
  // that the stage writes: for a packer, more than its pixels' samples.
  output.bytes = std::max(output.bytes, rowBytes);
}

Pipeline StageBuilder::finish(int chromaRowShift) {
  _pipeline.chromaRowShift = chromaRowShift;
  for (srs_stage& stage : _pipeline.stages) {
    // Each ring row has one slot, shared by all outputs of the stage.
    stage.firstSlot = _pipeline.slotCount;
    _pipeline.slotCount += stage.ringRows;
    // A row that fills 10 alignment units gets a pitch of 11, and one that fills 11 keeps 11.
    for (srs_stage::Output& output : stage.outputs) {
      // An odd number of cache lines, so that the rows under a vertical filter fall into different cache sets.
      output.pitch = ((output.bytes + kRowAlignment - 1) / kRowAlignment | 1) * kRowAlignment;
      output.offset = _pipeline.memoryBytes;
      _pipeline.memoryBytes += output.pitch * stage.ringRows;
    }
  }
  // A member is not moved implicitly on return. The builder is spent afterwards.
  return std::move(_pipeline);
}

}  // namespace pixconv
