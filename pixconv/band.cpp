#include "pixconv/band.h"

#include <algorithm>

namespace pixconv {

void Band::reserve(const Pipeline& pipeline) {
  _memory.resize(std::max(_memory.size(), pipeline.memoryBytes / sizeof(MemoryLine)));
  _slots.resize(std::max(_slots.size(), size_t(pipeline.slotCount)));
  _jobs.resize(std::max(_jobs.size(), pipeline.stages.size()));
}

void Band::run(const Pipeline& pipeline, const srs_image& source, const srs_image& destination, int index,
               int count) noexcept {
  _pipeline = &pipeline;
  _source = source;
  _destination = destination;
  std::fill_n(_slots.begin(), pipeline.slotCount, Slot{});
  std::ranges::transform(pipeline.stages, _jobs.begin(), [](const srs_stage& stage) {
    return RowJob{.in = {}, .out = {}, .count = stage.count, .constants = &stage.constants, .vertical = nullptr};
  });
  chooseRows(index, count);

  // The planes advance together, so that they find the source rows that another has had unpacked.
  const int shift = pipeline.chromaRowShift;
  for (int y = _rows[0].begin; y < _rows[0].end; ++y) {
    deliver(0, y);
    if (y >> shift << shift != y) continue;
    for (int plane = 1; plane < kMaxPlanes; ++plane) {
      if (_rows[plane].contains(y >> shift)) deliver(plane, y >> shift);
    }
  }
  // The chroma row of a window's last luma row, where the window starts between two chroma rows.
  const int after = (_rows[0].end + (1 << shift) - 1) >> shift;
  for (int plane = 1; plane < kMaxPlanes; ++plane) {
    for (int y = std::max(after, _rows[plane].begin); y < _rows[plane].end; ++y) deliver(plane, y);
  }
}

void Band::chooseRows(int index, int count) {
  // Bands meet between chroma rows; the last one also takes the luma rows that have none, and the chroma row that a
  // window starting between two has below its last whole one.
  const int shift = _pipeline->chromaRowShift;
  const int lumaRows = _destination.planes[0].rows;
  const auto boundary = [&](int64_t band) { return int((lumaRows >> shift) * band / count); };
  const RowRange chroma = {boundary(index), boundary(index + 1)};
  const bool last = index + 1 == count;
  _rows[0] = {chroma.begin << shift, last ? lumaRows : chroma.end << shift};
  for (int plane = 1; plane < kMaxPlanes; ++plane) {
    const ImagePlane& destination = _destination.planes[plane];
    _rows[plane] = destination.rowBytes == 0 ? RowRange{} : last ? RowRange{chroma.begin, destination.rows} : chroma;
  }
}

inline const OutputRows& Band::rowsOf(int stageIndex, Slot* ring, int ringRows, int y) {
  Slot& slot = ring[y & (ringRows - 1)];
  if (slot.row != y) produce(stageIndex, y, slot);
  return slot.planes;
}

inline const uint8_t* Band::pull(const Stream& stream, int y) {
  if (stream.rowMap) y = stream.rowMap[y];
  if (stream.stage == Stream::kPicture) return _source.planes[stream.port].row(y) + stream.offset;
  const srs_stage& stage = _pipeline->stages[stream.stage];
  return rowsOf(stream.stage, &_slots[stage.firstSlot], stage.ringRows, y)[stream.port] + stream.offset;
}

void Band::deliver(int plane, int y) {
  const ImagePlane& destination = _destination.planes[plane];
  const uint8_t* row = pull(_pipeline->results[plane], y);
  if (row != destination.row(y)) destination.write(y, row);
}

// Pulling one input cannot displace another: the taps of a filter are consecutive rows of a ring that holds as many,
// and planes that come from one stage and meet again in another do so with the same row.
void Band::produce(int stageIndex, int y, Slot& slot) {
  const srs_stage& stage = _pipeline->stages[stageIndex];
  RowJob& job = _jobs[stageIndex];
  if (stage.taps != 0) {
    pullTaps(stage, y, job);
  } else {
    for (int i = 0; const Stream& input : stage.inputs) job.in[i++] = pull(input, y);
  }
  for (int i = 0; const srs_stage::Output& output : stage.outputs) {
    job.out[i] = slot.planes[i] = placeFor(stage, output, y);
    ++i;
  }
  slot.row = y;
  stage.kernel(job, 0, stage.count);
}

// The busiest part of pulling, so it looks the input up once for all taps. A filter's input has no row map.
inline void Band::pullTaps(const srs_stage& stage, int y, RowJob& job) {
  if (stage.verticalTaps) job.vertical = &stage.verticalTaps[y];
  // A halving centres output y on input 2y + 1 (see srs_scale_desc).
  const int first = stage.verticalTaps ? job.vertical->first : 2 * y + 1 - stage.taps / 2;
  const int taps = stage.taps;
  const int lastRow = stage.lastInputRow;
  const Stream input = stage.inputs[0];
  const auto gather = [&](auto rowAt) {
    for (int tap = 0; tap < taps; ++tap) job.in[tap] = rowAt(std::clamp(first + tap, 0, lastRow)) + input.offset;
  };
  if (input.stage == Stream::kPicture) {
    gather([plane = _source.planes[input.port]](int row) { return plane.row(row); });
  } else {
    const srs_stage& maker = _pipeline->stages[input.stage];
    gather([&, ring = &_slots[maker.firstSlot], ringRows = maker.ringRows](int row) {
      return rowsOf(input.stage, ring, ringRows, row)[input.port];
    });
  }
}

inline uint8_t* Band::placeFor(const srs_stage& stage, const srs_stage::Output& output, int y) {
  const int plane = output.destinationPlane;
  if (plane >= 0 && _rows[plane].contains(y) && !_destination.planes[plane].keepsBytes()) {
    return _destination.planes[plane].row(y);
  }
  return reinterpret_cast<uint8_t*>(_memory.data()) + output.offset + (y & (stage.ringRows - 1)) * output.pitch;
}

}  // namespace pixconv
