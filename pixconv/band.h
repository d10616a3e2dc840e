#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixconv/image.h"
#include "pixconv/pipeline.h"

namespace pixconv {

/// Runs pipelines over a range of destination rows. It holds all that changes meanwhile, and keeps its memory for the
/// next conversion. Bands share no writable memory, and a row's bytes do not depend on the band that makes it.
class Band {
 public:
  /// Allocates what run() needs for `pipeline`. Throws std::bad_alloc.
  void reserve(const Pipeline& pipeline);

  /// Converts part `index` of `count` equal parts of `destination`.
  void run(const Pipeline& pipeline, const srs_image& source, const srs_image& destination, int index,
           int count) noexcept;

 private:
  /// A place in a stage's ring.
  struct Slot {
    int row = -1;
    OutputRows planes{};
  };

  struct RowRange {
    int begin = 0, end = 0;

    bool contains(int y) const { return y >= begin && y < end; }
  };

  struct alignas(kRowAlignment) MemoryLine {
    uint8_t bytes[kRowAlignment];
  };

  void chooseRows(int index, int count);
  void deliver(int plane, int y);
  const uint8_t* pull(const Stream& stream, int y);
  const OutputRows& rowsOf(int stageIndex, Slot* ring, int ringRows, int y);
  void produce(int stageIndex, int y, Slot& slot);
  void pullTaps(const srs_stage& stage, int y, RowJob& job);
  uint8_t* placeFor(const srs_stage& stage, const srs_stage::Output& output, int y);

  std::vector<MemoryLine> _memory;
  std::vector<Slot> _slots;
  std::vector<RowJob> _jobs;  ///< One for each stage.

  // Valid during run().
  const Pipeline* _pipeline = nullptr;
  srs_image _source, _destination;
  std::array<RowRange, kMaxPlanes> _rows;
};

}  // namespace pixconv
