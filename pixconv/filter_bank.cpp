/*
 * Computes the eight taps of a resampling filter for a given scale and a position between samples.
 * A bank with one row for each cut-off is built once, on first use, and srs_filter_coefficients
 * blends the two rows around the scale into a shape: real-valued taps at five fractions.
 * srs_filter_bank and verticalTapsAt blend neighbouring fractions of a shape, round to integers
 * and put the rounding error on the two centre taps, so that the sum is an exact power of two and
 * flat areas keep their level.
 */
#include "pixconv/filter_bank.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace pixconv {
namespace {

using TapGroup = std::array<double, kMaxTaps>;

/// The taps for the fractions 0, 1/4 and 1/2; the others follow by symmetry.
using BankRow = std::array<TapGroup, 3>;

constexpr int kTapBits = 7;
constexpr int kTapSum = 1 << kTapBits;
constexpr int kCentreTap = 3;  ///< The tap at or just before the position.

/// Row r of the bank has the cut-off (r + 1) / kCutOffSteps.
constexpr int kCutOffSteps = 32;
// Row 31 already has the cut-off 1; row 32 repeats its taps, so that all scales from 1 up give the
// same filter.
constexpr int kLastRow = 32;

constexpr BankRow kBox = {{{18.150, 18.285, 18.367, 18.395, 18.367, 18.285, 18.150, 0},
                           {15.858, 16.006, 16.101, 16.143, 16.129, 16.060, 15.938, 15.765},
                           {15.811, 15.972, 16.081, 16.136, 16.136, 16.081, 15.972, 15.811}}};
constexpr BankRow kThreeEighths = {{{-1.191, 8.133, 33.191, 47.734, 33.191, 8.133, -1.191, 0},
                                    {-1.424, 4.186, 26.546, 46.891, 39.180, 13.661, -0.301, -0.738},
                                    {-1.156, 1.390, 19.871, 43.895, 43.895, 19.871, 1.390, -1.156}}};
constexpr BankRow kHalfBand = {{{-4, 0, 36, 64, 36, 0, -4, 0},
                                {-2.695, -3.577, 24.814, 62.097, 46.913, 6.081, -5.032, -0.601},
                                {-1.465, -5.082, 14.515, 56.032, 56.032, 14.515, -5.082, -1.465}}};
constexpr BankRow kThreeQuarters = {{{2.627, -12.011, 25.393, 95.982, 25.393, -12.011, 2.627, 0},
                                     {2.489, -7.622, 5.190, 89.809, 49.632, -13.025, 1.018, 0.510},
                                     {1.510, -2.631, -7.820, 72.941, 72.941, -7.820, -2.631, 1.510}}};
constexpr BankRow kFullBand = {{{0, 0, 0, 128, 0, 0, 0, 0},
                                {-1.793, 6.456, -18.797, 114.307, 35.794, -10.935, 3.491, -0.522},
                                {-1.564, 6.814, -20.208, 78.958, 78.958, -20.208, 6.814, -1.564}}};
constexpr int kThreeEighthsRow = 11;

constexpr struct {
  int row;
  const BankRow& taps;
} kFixedRows[] = {{0, kBox},       {kThreeEighthsRow, kThreeEighths},
                  {15, kHalfBand}, {23, kThreeQuarters},
                  {31, kFullBand}, {kLastRow, kFullBand}};

TapGroup interpolate(const TapGroup& a, const TapGroup& b, double weight) {
  TapGroup taps;
  for (int t = 0; t < kMaxTaps; ++t) taps[t] = a[t] + (b[t] - a[t]) * weight;
  return taps;
}

/// A sinc under a Kaiser window, which comes within 0.36 of the fixed rows from three eighths up.
TapGroup windowedSinc(double cutOff, double fraction) {
  constexpr double kRadius = kMaxTaps / 2;
  constexpr double kBeta = 4.5;
  TapGroup taps{};
  for (int t = 0; t < kMaxTaps; ++t) {
    const double distance = t - kCentreTap - fraction;
    // At fraction 0 the last tap lies on the window's edge, where the window is still 1 and not 0,
    // so it has to be skipped to stay 0 as in the fixed rows.
    if (distance >= kRadius) continue;
    const double angle = std::numbers::pi * cutOff * distance;
    const double window = std::cyl_bessel_i(0.0, kBeta * std::sqrt(1 - distance * distance / (kRadius * kRadius)));
    taps[t] = (angle == 0 ? 1 : std::sin(angle) / angle) * window;
  }
  const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
  for (double& tap : taps) tap *= kTapSum / sum;
  return taps;
}

std::array<BankRow, kLastRow + 1> makeBank() {
  std::array<BankRow, kLastRow + 1> bank;
  for (int row = 0; row <= kLastRow; ++row) {
    for (int group = 0; group < 3; ++group) {
      bank[row][group] = row < kThreeEighthsRow
                             ? interpolate(kBox[group], kThreeEighths[group], double(row) / kThreeEighthsRow)
                             : windowedSinc((row + 1.0) / kCutOffSteps, group / 4.0);
    }
  }
  // Has to come last, since the loop above fills these rows too.
  for (const auto& fixed : kFixedRows) bank[fixed.row] = fixed.taps;
  return bank;
}

/// Rounds to taps that sum to about 2^`bits`. The bias makes the truncation round negative taps like positive ones.
Taps quantise(const TapGroup& exact, int bits) {
  // `bits` must not be below kTapBits, or the shift count would be negative.
  const int gain = 1 << (bits - kTapBits);
  const int bias = gain == 1 ? 1024 : 65536;
  Taps taps;
  // For example, -2.695 + 1024.5 is cut to 1021, which gives -3; without the bias, -2.195 would be
  // cut to -2.
  for (int t = 0; t < kMaxTaps; ++t) taps[t] = int16_t(int(exact[t] * gain + (bias + 0.5)) - bias);
  return taps;
}

int shortfall(const Taps& taps, int bits) { return (1 << bits) - std::accumulate(taps.begin(), taps.end(), 0); }

void addToCentreTaps(Taps& taps, int first, int second) {
  taps[kCentreTap] = int16_t(taps[kCentreTap] + first);
  taps[kCentreTap + 1] = int16_t(taps[kCentreTap + 1] + second);
}

}  // namespace

FilterShape srs_filter_coefficients(double scale) {
  static const auto bank = makeBank();
  constexpr double kGain = 1 + 1.0 / 1024;
  // Scale 0.4 gives 11.8, which is row 11 and 0.8 of the way to row 12. Scales up to 1/32 all use
  // the box.
  const double place = std::clamp(scale * kCutOffSteps - 1, 0.0, double{kLastRow});
  const int row = int(place);
  FilterShape shape;
  for (int group = 0; group < 3; ++group) {
    shape[group] = interpolate(bank[row][group], bank[std::min(row + 1, kLastRow)][group], place - row);
    for (double& tap : shape[group]) tap *= kGain;
  }
  // A position 3/4 past one sample is 1/4 before the next, so reversed taps serve for 3/4 and 1;
  // the peak of the last group is thus at tap 4.
  std::ranges::reverse_copy(shape[1], shape[3].begin());
  std::ranges::reverse_copy(shape[0], shape[4].begin());
  return shape;
}

std::array<Taps, kPhases> srs_filter_bank(double scale) {
  const FilterShape shape = srs_filter_coefficients(scale);
  std::array<Taps, kPhases> phases;
  for (int phase = 0; phase < kPhases; ++phase) {
    Taps& taps = phases[phase];
    // Phase p stands for the fraction p / 8: even phases use one group as it is, and phase 5 lies
    // midway between 1/2 and 3/4. A phase above 8 would read past the five groups.
    taps = quantise(interpolate(shape[phase / 2], shape[(phase + 1) / 2], 0.5), kTapBits);
    // The two centre taps share the rounding error in proportion to their weights.
    const int error = shortfall(taps, kTapBits);
    const int both = taps[kCentreTap] + taps[kCentreTap + 1];
    // At scale 1, phase 2 rounds to a sum of 126 with centre taps 114 and 36. The first weighs
    // 97/128, so its share of the error 2 is 2, and it becomes 116.
    const int share = ((taps[kCentreTap] * kTapSum + both / 2) / both * error + kTapSum / 2) >> kTapBits;
    addToCentreTaps(taps, share, error - share);
  }
  return phases;
}

Taps verticalTapsAt(const FilterShape& shape, int fraction, int bits) {
  constexpr int kQuarterBits = 14;
  constexpr int kQuarter = 1 << kQuarterBits;
  // `fraction` must stay below 65536 for group + 1 to exist. 40960 gives group 2 and rest 8192,
  // midway between 1/2 and 3/4.
  const int group = fraction / kQuarter;
  const int rest = fraction % kQuarter;
  Taps taps = quantise(interpolate(shape[group], shape[group + 1], double(rest) / kQuarter), bits);
  // Here they share it by the position within the quarter.
  const int error = shortfall(taps, bits);
  // At rest 0 the first centre tap takes the whole error; towards the next quarter it moves to the
  // second. The subtraction keeps the sum exact however the share rounds.
  const int share = (error * rest + kQuarter / 2) >> kQuarterBits;
  addToCentreTaps(taps, error - share, share);
  return taps;
}

}  // namespace pixconv
