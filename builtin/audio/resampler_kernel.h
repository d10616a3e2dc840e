#pragma once

#include <algorithm>
#include <cstdint>

// What the plain and the vector form of the resampler's filter share.
namespace resampler {

inline constexpr int kPhaseBits = 6;
inline constexpr int kPhases = 1 << kPhaseBits;
inline constexpr int kTaps = 16;
inline constexpr int kLeftReach = 7;  ///< Taps before the centre of a window.
inline constexpr int kCoefficientBits = 14;

/// The place of an output in the input block, stepped exactly by the ratio of the rates.
struct Cursor {
  int64_t position;  ///< In phases from the start of the block.
  int64_t error;     ///< The rest, in 1/modulus of a phase.
  int64_t step;
  int64_t errorStep;
  int64_t modulus;

  int64_t centre() const { return position >> kPhaseBits; }
  int64_t windowStart() const { return centre() - kLeftReach; }
  int64_t windowEnd() const { return windowStart() + kTaps; }
  int phase() const { return static_cast<int>(position & (kPhases - 1)); }

  void advance() {
    error += errorStep;
    const bool carry = error >= modulus;
    error -= carry ? modulus : 0;
    position += step + carry;
  }
};

/// One row of coefficients for each phase. They are widened, as vector multiplication wants them.
struct Coefficients {
  alignas(64) int64_t rows[kPhases][kTaps];
};

/// Drops the fraction of a sum of products, halves rounding down, and saturates.
inline int32_t toSample(int64_t sum, int fractionBits = kCoefficientBits) {
  const int64_t rounded = (sum + (int64_t{1} << (fractionBits - 1)) - 1) >> fractionBits;
  return static_cast<int32_t>(std::clamp<int64_t>(rounded, INT32_MIN, INT32_MAX));
}

/// Writes `count` stereo samples from `cursor` on, all of whose windows lie inside the block `in`, and moves the cursor
/// past them. False, with nothing done, on a processor without a suitable vector unit.
bool filterStereoVector(const Coefficients& flt, Cursor& cursor, const int32_t* in, int32_t* out, int count);

}  // namespace resampler
