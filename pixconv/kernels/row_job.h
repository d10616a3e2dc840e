#pragma once

// What every row kernel is given.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pixconv/kernels/colour_matrices.h"
#include "pixconv/kernels/vector/tables.h"

namespace pixconv {

inline constexpr int kMaxTaps = 8;
inline constexpr int kMaxPorts = 4;  ///< Y, Cb, Cr and the luma correction.
inline constexpr int kPhases = 9;    ///< The horizontal eight-tap filter has taps for the fractions 0/8 to 8/8.

using InputRows = std::array<const uint8_t*, kMaxTaps>;
using OutputRows = std::array<uint8_t*, kMaxPorts>;
using Taps = std::array<int16_t, kMaxTaps>;

/// The eight-tap filters whose positions follow one of two fixed patterns over the whole row, for which faster
/// kernels exist.
enum class FixedPhases {
  None,
  Doubling,  ///< Output 2i is input i, and output 2i + 1 weighs inputs i - 3 to i + 4 by the taps of fraction 1/2.
  Halving    ///< Output x weighs inputs 2x - 3 to 2x + 3 by the taps of fraction 0.
};

/// Where the output pixels of a horizontal filter fall in its input row.
struct HorizontalFilter {
  struct Position {
    int32_t first;     ///< The pixel under the first tap. Taps outside the row read the nearest pixel in it.
    int32_t fraction;  ///< Two taps: 16 bits. Eight taps: an index into `phases`.
  };

  std::vector<Position> positions;  ///< Rising throughout or, in a mirrored picture, falling throughout.
  int lastInput = 0;
  std::array<Taps, kPhases> phases{};           ///< Each sums to 128.
  ShuffleTable shuffles;                        ///< The same once more, for the vector forms.
  FixedPhases fixedPhases = FixedPhases::None;  ///< For 8-bit planar rows only.
};

/// How one output row of a vertical filter is made.
struct VerticalTaps {
  int32_t first;                     ///< The row under the first tap, which may lie outside the plane.
  int32_t fraction;                  ///< 16 bits.
  Taps taps;                         ///< Eight taps only. They sum to 128 for 8-bit input and to 4096 for 16-bit input.
  std::optional<ByteTaps> byteTaps;  ///< The same once more, if they can be so written.
};

/// Fixed for all rows of a stage. A kernel reads only the member that its arithmetic needs.
struct KernelConstants {
  const ColourMatrix* matrix = nullptr;
  const MatrixChange* change = nullptr;
  const HorizontalFilter* horizontal = nullptr;
  int spareBits = 0;  ///< W formats: 16 less the bit depth.
};

/// One row of work. The rows may lie in the caller's pictures: they have no alignment, and not a byte before or after
/// them may be read or written. Inputs and outputs never overlap.
struct RowJob {
  InputRows in;  ///< The planes of one row or, for a vertical filter, the rows under the taps.
  OutputRows out;
  int count;  ///< Output pixels in the whole row; for the kernels of column_kernels.h, samples.
  const KernelConstants* constants;
  const VerticalTaps* vertical;
};

/// Produces the outputs from `begin` up to `end`. A stage asks for the whole row; a vector form hands the ends that it
/// cannot do to the plain form. Ranges may only meet between the pixel pairs or groups of the formats involved.
using RowKernel = void (*)(const RowJob& job, int begin, int end);

/// A plain kernel, compiled once however many vector forms fall back on it.
template <class Kernel>
[[gnu::noinline]] void runPlain(const RowJob& job, int begin, int end) {
  Kernel::run(job, begin, end);
}

}  // namespace pixconv
