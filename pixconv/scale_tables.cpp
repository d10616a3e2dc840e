#include "pixconv/scale_tables.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "pixconv/filter_bank.h"
#include "pixconv/kernels/column_kernels.h"
#include "pixconv/kernels/horizontal_kernels.h"

namespace pixconv {
namespace {

constexpr int kPixel = OV_SRS_SUBPIXELS;
constexpr int kFractionBits = 16;
constexpr int64_t kOne = 1 << kFractionBits;
constexpr int kMaxVerticalHalvings = 8;

int wholeOf(int64_t position) { return int(position >> kFractionBits); }
int fractionOf(int64_t position) { return int(position & (kOne - 1)); }

/// Eight taps reduce by at most 16/6, two taps by less than 2.
int halvingsFor(Filter filter, int64_t outputs, int64_t length, int limit) {
  const int64_t inputs = (length + kPixel) / kPixel;
  const auto covers = [&](int64_t count) {
    return filter == Filter::EightTaps ? 16 * count >= 6 * inputs : 2 * count > inputs;
  };
  int halvings = 0;
  while (filter != Filter::Nearest && halvings < limit && !covers(outputs << halvings)) ++halvings;
  return halvings;
}

/// The most halvings after which the main filter makes no more than twice the samples of the plane or of the outputs.
/// A window inside the plane never needs more; beyond the plane's edges a window only repeats them, and halvings there
/// would cost time in proportion to the window, which may reach 2^24 samples, and not to the pictures.
int halvingsWithinPlane(const Axis& axis) {
  const int64_t most = 2 * int64_t{std::max(axis.inputs, axis.outputs)};
  int halvings = 0;
  while ((int64_t{axis.outputs} << (halvings + 1)) <= most) ++halvings;
  return halvings;
}

srs_scale_desc describeScale(const Axis& axis, Filter filter, int maxHalvings) {
  const auto [first, last] = axis.span;
  srs_scale_desc scale = {.filter = filter,
                          .halvings = 0,
                          .count = 1,
                          .lastInput = axis.inputs - 1,
                          .scale = 1,
                          .start = first * (kOne / kPixel),
                          .step = 0,
                          .rising = true};
  if (axis.outputs > 1) {
    const int64_t length = std::abs(last - first);
    scale.halvings = halvingsFor(filter, axis.outputs, length, std::min(maxHalvings, halvingsWithinPlane(axis)));
    scale.count = axis.outputs << scale.halvings;
    const double fineness = 1 << scale.halvings;
    if (length != 0) scale.scale = (axis.outputs - 1.0) * kPixel / double(length) * fineness;

    // A halving keeps the even samples' positions, so the finer grid runs on beyond the last output.
    const int64_t gaps = scale.count - 1;
    const auto end = int64_t(double(first) + double(last - first) * double(gaps) / ((axis.outputs - 1) * fineness));
    const int64_t stride = (std::abs(end - first) * (kOne / kPixel) + gaps / 2) / gaps;
    scale.rising = end > first;
    scale.step = scale.rising ? stride : -stride;
    // It starts as far before the first output, so that the first output is weighed as the last is. Each halving then
    // has an input before its first output and after its last, which it passes on to the next as its first and last.
    scale.count += scale.leadingCount();
    scale.start -= scale.leadingCount() * scale.step;
  }
  return scale;
}

/// Whether each output falls on an input, one `step` after the other.
bool copiesWith(const srs_scale_desc& scale, int64_t step) {
  return scale.halvings == 0 && fractionOf(scale.start) == 0 && (scale.step == step || scale.count == 1);
}

HorizontalFilter::Position horizontalPosition(const srs_scale_desc& scale, int output) {
  const int index = wholeOf(scale.position(output));
  const int fraction = fractionOf(scale.position(output));
  switch (scale.filter) {
    case Filter::Nearest:
      return {scale.nearest(output), 0};
    case Filter::TwoTaps:
      if (index < 0) return {0, 0};
      if (index >= scale.lastInput) return {scale.lastInput - 1, kOne - 1};
      return {index, fraction};
    case Filter::EightTaps:
      break;
  }
  constexpr int kPhaseStep = kOne / (kPhases - 1);
  return {std::clamp(index - (kMaxTaps - 1) / 2, -kMaxTaps, scale.lastInput + 1),
          (fraction + kPhaseStep / 2) / kPhaseStep};
}

/// Whether the kernels can weigh the inputs under each pair of taps from `first` on as a pair of bytes, whose weighted
/// sums must fit signed words; a tap before the first counts as 0.
bool fitsBytePairs(const Taps& taps, int first) {
  for (int t = first; t + 1 < kMaxTaps; t += 2) {
    const int one = t < 0 ? 0 : taps[t], other = taps[t + 1];
    if (std::max(std::abs(one), std::abs(other)) > INT8_MAX || 255 * (std::abs(one) + std::abs(other)) > INT16_MAX) {
      return false;
    }
  }
  return true;
}

/// Whether the positions and taps of an 8-bit planar eight-tap filter follow one of the fixed patterns, with taps that
/// its kernel can weigh exactly.
FixedPhases fixedPhasesOf(const HorizontalFilter& table) {
  const auto& positions = table.positions;
  const auto follows = [&](auto positionOf) {
    for (int output = 0; output < int(positions.size()); ++output) {
      const HorizontalFilter::Position expected = positionOf(output);
      if (positions[output].first != expected.first || positions[output].fraction != expected.fraction) return false;
    }
    return true;
  };
  constexpr int kCentre = (kMaxTaps - 1) / 2;
  constexpr int kMiddlePhase = (kPhases - 1) / 2;
  const Taps& whole = table.phases[0];
  const Taps& middle = table.phases[kMiddlePhase];
  const Taps identity = {0, 0, 0, 1 << 7, 0, 0, 0, 0};
  if (whole == identity && fitsBytePairs(middle, 0) && unsignedWordBias(middle) && follows([](int x) {
        return HorizontalFilter::Position{x / 2 - kCentre, x % 2 * kMiddlePhase};
      })) {
    return FixedPhases::Doubling;
  }
  if (whole[kMaxTaps - 1] == 0 && fitsBytePairs(whole, -1) && unsignedWordBias(whole) && follows([](int x) {
        return HorizontalFilter::Position{2 * x - kCentre, 0};
      })) {
    return FixedPhases::Halving;
  }
  return FixedPhases::None;
}

}  // namespace

bool srs_scale_desc::isPlainRun() const {
  return copiesWith(*this, kOne) && start >= 0 && wholeOf(start) + count - 1 <= lastInput;
}

int srs_scale_desc::nearest(int output) const { return std::clamp(wholeOf(position(output)), 0, lastInput); }

int64_t srs_scale_desc::reach() const {
  const int64_t mainGaps = (halvingTaps() - 1) * ((int64_t{1} << halvings) - 1);
  return (mainGaps * std::abs(step) + kOne - 1) / kOne + taps();
}

srs_scale_desc describeHorizontalScale(const Axis& axis, Filter filter) {
  srs_scale_desc scale = describeScale(axis, filter, std::numeric_limits<int>::max());
  if (copiesWith(scale, kOne)) scale.filter = Filter::Nearest;
  return scale;
}

srs_scale_desc describeVerticalScale(const Axis& axis, Filter filter) {
  srs_scale_desc scale = describeScale(axis, filter, kMaxVerticalHalvings);
  if (copiesWith(scale, kOne) || copiesWith(scale, -kOne)) scale.filter = Filter::Nearest;
  return scale;
}

HorizontalFilter makeHorizontalFilter(const srs_scale_desc& scale, int sampleBytes, int channels) {
  HorizontalFilter table;
  table.lastInput = scale.lastInput;
  table.positions.reserve(scale.count);
  for (int output = 0; output < scale.count; ++output) table.positions.push_back(horizontalPosition(scale, output));
  if (scale.filter == Filter::EightTaps) table.phases = srs_filter_bank(scale.scale);
  table.shuffles = makeShuffleTable(table, {sampleBytes, channels, scale.taps()});
  if (scale.filter == Filter::EightTaps && sampleBytes == 1 && channels == 1) table.fixedPhases = fixedPhasesOf(table);
  return table;
}

std::vector<VerticalTaps> makeVerticalTaps(const srs_scale_desc& scale, bool wideInput) {
  const FilterShape shape = srs_filter_coefficients(scale.scale);
  const int bits = wideInput ? kVerticalTapBits<uint16_t> : kVerticalTapBits<uint8_t>;
  std::vector<VerticalTaps> table(scale.count);
  for (int output = 0; output < scale.count; ++output) {
    int64_t position = scale.position(output);
    // Unlike the horizontal filter, this one moves a position outside the plane onto the edge row, unless it mirrors.
    // One past the last row is moved when it lies a whole row beyond it; one that is there only for the halvings is
    // moved as its mirror image, when it lies a whole row before the first.
    const bool beforeFirst = output < scale.leadingCount() ? position <= -kOne : position < 0;
    if (scale.rising && (beforeFirst || wholeOf(position) > scale.lastInput)) position = scale.nearest(output) * kOne;
    VerticalTaps& row = table[output];
    row.first = wholeOf(position) - (scale.taps() - 1) / 2;
    row.fraction = fractionOf(position);
    if (scale.filter != Filter::EightTaps) continue;
    row.taps = verticalTapsAt(shape, row.fraction, bits);
    row.byteTaps = makeByteTaps(row.taps);
  }
  return table;
}

}  // namespace pixconv
