#pragma once

// How an axis is resampled, and the tables that the filters read for it.

#include <cstdint>
#include <vector>

#include "pixconv/geometry.h"
#include "pixconv/kernels/row_job.h"

namespace pixconv {

/// A main filter makes `count` samples, which are then halved `halvings` times. The halvings keep the main filter
/// within the reduction that its taps can cover. A halving makes m samples of 2m + 1, centred on the second, the fourth
/// and so on, so that the first and the last of its inputs lie beyond its ends: the main filter's samples reach as far
/// before the first output as after the last.
struct srs_scale_desc {
  Filter filter;  ///< Nearest, whatever was asked for, when the samples are only copied.
  int halvings;
  int count;
  int lastInput;
  double scale;   ///< Outputs of the main filter per input.
  int64_t start;  ///< The first position, in 16.16 fixed point.
  int64_t step;   ///< Negative when mirrored.
  bool rising;

  int64_t position(int output) const { return start + output * step; }

  /// Whether the outputs are consecutive inputs as they stand.
  bool isPlainRun() const;

  /// The taps of the main filter and of each halving.
  int taps() const { return filter == Filter::EightTaps ? 8 : filter == Filter::TwoTaps ? 2 : 1; }
  int halvingTaps() const { return filter == Filter::EightTaps ? 7 : 3; }

  /// The samples of the main filter before the first output's, as many as it makes after the last output's.
  int leadingCount() const { return (1 << halvings) - 1; }

  /// The input nearest below an output's position.
  int nearest(int output) const;

  /// About how many consecutive inputs one final output depends on.
  int64_t reach() const;
};

srs_scale_desc describeHorizontalScale(const Axis& axis, Filter filter);
srs_scale_desc describeVerticalScale(const Axis& axis, Filter filter);

HorizontalFilter makeHorizontalFilter(const srs_scale_desc& scale, int sampleBytes, int channels);

/// One entry for each output row of a two-tap or eight-tap main filter.
std::vector<VerticalTaps> makeVerticalTaps(const srs_scale_desc& scale, bool wideInput);

}  // namespace pixconv
