#pragma once

// The shapes of the eight-tap filter. `scale` is the number of output samples per input sample.

#include <array>

#include "pixconv/kernels/row_job.h"

namespace pixconv {

/// The taps, summing to about 128, for the fractions 0, 1/4, 1/2, 3/4 and 1.
using FilterShape = std::array<std::array<double, kMaxTaps>, 5>;

FilterShape srs_filter_coefficients(double scale);

/// The taps of the horizontal filter for each of its phases.
std::array<Taps, kPhases> srs_filter_bank(double scale);

/// The taps of the vertical filter for a 16-bit fraction; they sum to 2^`bits`.
Taps verticalTapsAt(const FilterShape& shape, int fraction, int bits);

}  // namespace pixconv
