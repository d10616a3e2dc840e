#include "pixconv/band.h"

#include <algorithm>
#include <cstring>

namespace pixconv {

void Band::reserve(const Pipeline& pipeline) {
  _memory.resize(std::max(_memory.size(), pipeline.memoryBytes / sizeof(MemoryLine)));
  _slots.resize(std::max(_slots.size(), size_t(pipeline.slotCount)));
}

void Band::run(const Pipeline& pipeline, const srs_image& source, const srs_image& destination, int index,
               int count) noexcept {
  _pipeline = &pipeline;
  _source = source;
  _destination = destination;
  std::fill_n(_slots.begin(), pipeline.slotCount, Slot{});
  chooseRows(index, count);

  // The planes advance together, so that they find the source rows that another has had unpacked.
  const int shift = pipeline.chromaRowShift;
  for (int y = _rows[0].begin; y < _rows[0].end; ++y) {
    deliver(0, y);
    if (y % (1 << shift) != 0) continue;
    for (int plane = 1; plane < kMaxPlanes; ++plane) {
      if (_rows[plane].contains(y >> shift)) deliver(plane, y >> shift);
    }
  }
}

void Band::chooseRows(int index, int count) {
  // Bands meet between chroma rows; the last one also takes the luma rows that have none.
  const int shift = _pipeline->chromaRowShift;
  const int lumaRows = _destination.planes[0].rows;
  const auto boundary = [&](int64_t band) { return int((lumaRows >> shift) * band / count); };
  const RowRange chroma = {boundary(index), boundary(index + 1)};
  _rows[0] = {chroma.begin << shift, index + 1 == count ? lumaRows : chroma.end << shift};
  for (int plane = 1; plane < kMaxPlanes; ++plane) {
    _rows[plane] = _destination.planes[plane].rowBytes != 0 ? chroma : RowRange{};
  }
}

inline const uint8_t* Band::pull(const Stream& stream, int y) {
  if (stream.rowMap) y = stream.rowMap[y];
  if (stream.stage == Stream::kPicture) return _source.planes[stream.port].row(y) + stream.offset;
  const srs_stage& stage = _pipeline->stages[stream.stage];
  Slot& slot = _slots[stage.firstSlot + (y & (stage.ringRows - 1))];
  if (slot.row != y) produce(stage, y, slot);
  return slot.planes[stream.port] + stream.offset;
}

void Band::deliver(int plane, int y) {
  const ImagePlane& destination = _destination.planes[plane];
  const uint8_t* row = pull(_pipeline->results[plane], y);
  if (row != destination.row(y)) std::memcpy(destination.row(y), row, destination.rowBytes);
}

// Pulling one input cannot displace another: the taps of a filter are consecutive rows of a ring that holds as many,
// and planes that come from one stage and meet again in another do so with the same row.
void Band::produce(const srs_stage& stage, int y, Slot& slot) {
  RowJob job = {.in = {}, .out = {}, .count = stage.count, .constants = &stage.constants, .vertical = nullptr};
  if (stage.taps == 0) {
    for (size_t i = 0; i < stage.inputs.size(); ++i) job.in[i] = pull(stage.inputs[i], y);
  } else {
    if (stage.verticalTaps) job.vertical = &stage.verticalTaps[y];
    const int first = job.vertical ? job.vertical->first : 2 * y - stage.taps / 2;
    for (int tap = 0; tap < stage.taps; ++tap) {
      job.in[tap] = pull(stage.inputs[0], std::clamp(first + tap, 0, stage.lastInputRow));
    }
  }
  for (size_t i = 0; i < stage.outputs.size(); ++i) job.out[i] = placeFor(stage, stage.outputs[i], y);
  stage.kernel(job, 0, stage.count);
  slot = {y, job.out};
}

uint8_t* Band::placeFor(const srs_stage& stage, const srs_stage::Output& output, int y) {
  const int plane = output.destinationPlane;
  if (plane >= 0 && _rows[plane].contains(y)) return _destination.planes[plane].row(y);
  return reinterpret_cast<uint8_t*>(_memory.data()) + output.offset + (y & (stage.ringRows - 1)) * output.pitch;
}

}  // namespace pixconv
