#pragma once

// The plain kernels whose every output sample depends only on the same sample of each input row: depth changes, the
// luma merge and the vertical filters. They know nothing of pixels, so they serve planar and four-channel rows alike.

#include <array>
#include <cstdint>

#include "pixconv/kernels/row_job.h"
#include "pixconv/kernels/samples.h"

namespace pixconv {

/// A formula names its sample types and how many rows it reads, and is made once per row from the job.
template <class InT, class OutT, int Rows>
struct ColumnFormula {
  using In = InT;
  using Out = OutT;
  using Column = std::array<int, Rows>;
  static constexpr int kRows = Rows;

  ColumnFormula(const RowJob&) {}
};

template <class Formula>
struct ColumnKernel {
  static void run(const RowJob& job, int begin, int end) {
    const InputRows in = job.in;
    uint8_t* const out = job.out[0];
    const Formula formula{job};
    for (int x = begin; x < end; ++x) {
      typename Formula::Column column;
      for (int row = 0; row < Formula::kRows; ++row) column[row] = loadSample<typename Formula::In>(in[row], x);
      storeSample<typename Formula::Out>(out, x, formula(column));
    }
  }
};

/// Drops `Shift` bits, or appends them when it is negative.
template <class In, class Out, int Shift>
struct Rescale : ColumnFormula<In, Out, 1> {
  int operator()(const auto& s) const { return roundTo<Out, Shift>(s[0]); }
};

/// Between 16-bit samples and those of a W format, whose values lie in the low bits of their words.
template <bool Pack>
struct VariableDepth : ColumnFormula<uint16_t, uint16_t, 1> {
  int spareBits;

  explicit VariableDepth(const RowJob& job) : ColumnFormula(job), spareBits(job.constants->spareBits) {}
  int operator()(const Column& s) const { return Pack ? dropSpareBits(s[0], spareBits) : uint16_t(s[0] << spareBits); }
};

/// Adds the correction row to the luma row.
template <class In, class Out>
struct MergeLuma : ColumnFormula<In, Out, 2> {
  int operator()(const auto& s) const { return normalise<In, Out>(s[0] + s[1] - kCentre<In>); }
};

template <class In, class Out>
struct VerticalTwoTaps : ColumnFormula<In, Out, 2> {
  int fraction;

  explicit VerticalTwoTaps(const RowJob& job) : ColumnFormula<In, Out, 2>(job), fraction(job.vertical->fraction) {}
  int operator()(const auto& s) const {
    const int difference = s[1] - s[0];
    if constexpr (sizeof(In) == 1) {
      return normalise<In, Out, 16>((s[0] << 16) + difference * fraction);
    } else {
      // The fraction loses a bit so that the product fits. Narrowing rounds once only, at the end.
      constexpr int kRounding = sizeof(Out) == 2 ? 1 << 14 : 0;
      return normalise<In, Out>(s[0] + ((difference * (fraction >> 1) + kRounding) >> 15));
    }
  }
};

/// The taps of VerticalTaps sum to 2 to this power.
template <class In>
inline constexpr int kVerticalTapBits = sizeof(In) == 1 ? 7 : 12;

template <class In, class Out>
struct VerticalEightTaps : ColumnFormula<In, Out, kMaxTaps> {
  Taps taps;

  explicit VerticalEightTaps(const RowJob& job) : ColumnFormula<In, Out, kMaxTaps>(job), taps(job.vertical->taps) {}
  int operator()(const auto& s) const {
    int sum = 0;
    for (int tap = 0; tap < kMaxTaps; ++tap) sum += taps[tap] * s[tap];
    return normalise<In, Out, kVerticalTapBits<In>>(sum);
  }
};

template <class In, class Out>
struct VerticalTriangle : ColumnFormula<In, Out, 3> {
  int operator()(const auto& s) const { return normalise<In, Out, 2>(s[0] + 2 * s[1] + s[2]); }
};

template <class In, class Out>
struct VerticalHalfBand : ColumnFormula<In, Out, 7> {
  int operator()(const auto& s) const { return normalise<In, Out, 5>(16 * s[3] + 9 * (s[2] + s[4]) - (s[0] + s[6])); }
};

}  // namespace pixconv
