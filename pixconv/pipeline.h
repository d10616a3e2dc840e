#pragma once

// The plan of a conversion: stages that each run one kernel, and the streams of rows between them. It is made once and
// only read by the bands, which pull the destination's rows through it. A step that would change nothing has no stage:
// a crop or a choice of rows is a property of the stream, and the last stage of a plane writes into the destination.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "pixconv/image.h"
#include "pixconv/kernels/row_job.h"

namespace pixconv {

/// Rows in a band's own memory start at multiples of this.
inline constexpr size_t kRowAlignment = 64;

/// The rows of one plane at one point of the pipeline.
struct Stream {
  static constexpr int kPicture = -1;

  int stage = kPicture;
  int port = 0;                     ///< Which output of the stage, or which plane of the source picture.
  size_t offset = 0;                ///< Bytes to skip at the start of each row.
  const int32_t* rowMap = nullptr;  ///< Which row stands for each row of the stream; null if they are the same.
};

struct srs_stage {
  struct Output {
    size_t bytes = 0;
    size_t offset = 0;          ///< Of its first ring row in the band's memory.
    size_t pitch = 0;           ///< From one ring row to the next.
    int destinationPlane = -1;  ///< The rows of this plane that belong to the band take the place of ring rows.
  };

  RowKernel kernel = nullptr;
  int count = 0;
  KernelConstants constants;
  std::vector<Stream> inputs;
  std::vector<Output> outputs;

  /// A vertical filter reads this many rows of its one input; other stages (0) read the same row of each input.
  int taps = 0;
  int lastInputRow = 0;
  const VerticalTaps* verticalTaps = nullptr;  ///< One for each output row; null in a halving.

  /// The stage remembers row y in place y mod ringRows, a power of two. Consecutive rows therefore never displace each
  /// other, in whichever order they are asked for.
  int ringRows = 1;
  int firstSlot = 0;  ///< Of its ring among the slots of all stages.
};

/// Converts a progressive frame or one field.
struct Pipeline {
  std::vector<srs_stage> stages;
  std::array<Stream, kMaxPlanes> results;  ///< For each plane of the destination.
  int chromaRowShift = 0;                  ///< Of the destination.
  int slotCount = 0;
  size_t memoryBytes = 0;

  // The tables that the stages and streams point into; so a pipeline can be moved but not copied.
  std::list<HorizontalFilter> horizontalFilters;
  std::list<std::vector<VerticalTaps>> verticalTaps;
  std::list<std::vector<int32_t>> rowMaps;

  Pipeline() = default;
  Pipeline(Pipeline&&) = default;
};

}  // namespace pixconv
