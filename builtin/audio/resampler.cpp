#include "builtin/audio/resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numbers>
#include <numeric>

#include "builtin/audio/resampler_kernel.h"
#include "core/base/detail/arithmetic.h"

using namespace resampler;

struct srsmpl {
  Coefficients flt;
  Cursor next;
  int64_t lastCentre;  // Of the last output written; below 0 before the first.
  int inChannels;
  int outChannels;
  int inRate;
  int outRate;
};

namespace {

constexpr int kHalfKernel = kPhases * kTaps / 2;
constexpr double kUnity = 1 << kCoefficientBits;
constexpr double kKaiserBeta = 9.0;
constexpr double kPassBand = 0.93;

// Below this cut-off the short window passes less than unity (at 0.155 about 81 %), so its rows are scaled up.
constexpr double kGainLossCutoff = 0.35;

using HalfKernel = std::array<double, kHalfKernel + 1>;
using Row = std::array<double, kTaps>;

// The modified Bessel function of order zero.
double besselI0(double x) {
  double term = 1;
  double sum = 1;
  for (int k = 1; term >= sum * 1e-21; ++k) {
    const double factor = x / 2 / k;
    term *= factor * factor;
    sum += term;
  }
  return sum;
}

// The windowed sinc at each distance from its centre, in phases, before rounding. `cutoff` is relative to half the
// input rate.
HalfKernel srsmpl_kaiser_table(double cutoff) {
  constexpr double kPi = std::numbers::pi;
  HalfKernel kernel{};
  kernel[0] = kUnity * cutoff;
  for (int i = 1; i < kHalfKernel; ++i) {
    const double edge = i / double{kHalfKernel - 1};
    const double window = kUnity * besselI0(kKaiserBeta * std::sqrt(1 - edge * edge)) / besselI0(kKaiserBeta);
    kernel[i] = window * std::sin(kPi * i * cutoff / kPhases) / (kPi * i / kPhases);
  }
  return kernel;
}

// Each coefficient rounded on its own; the centre's rounding leans down.
int64_t roundedCoefficient(int distance, double value) {
  return distance == 0 ? static_cast<int64_t>(value + 0.1) : std::lround(value);
}

// The row scaled to sum to exactly unity. Rounding down leaves a few units over, which go to the taps that it cut
// most.
void writeUnityRow(const Row& values, int64_t* row) {
  double sum = 0;
  for (const double value : values) sum += value;
  if (sum <= 0) return;
  Row cut{};
  int64_t left = int64_t{1} << kCoefficientBits;
  for (int tap = 0; tap < kTaps; ++tap) {
    const double scaled = values[tap] * kUnity / sum;
    row[tap] = static_cast<int64_t>(std::floor(scaled));
    cut[tap] = scaled - double(row[tap]);
    left -= row[tap];
  }
  std::array<int, kTaps> taps{};
  std::iota(taps.begin(), taps.end(), 0);
  std::ranges::stable_sort(taps, [&](int a, int b) { return cut[a] > cut[b]; });
  for (int i = 0; i < left && i < kTaps; ++i) ++row[taps[i]];
}

void srsmpl_design(Coefficients& flt, int outRate, int inRate) {
  const double cutoff = outRate < inRate ? kPassBand * outRate / inRate : 1.0;
  const HalfKernel kernel = srsmpl_kaiser_table(cutoff);
  for (int phase = 0; phase < kPhases; ++phase) {
    Row values{};
    for (int tap = 0; tap < kTaps; ++tap) {
      const int distance = std::abs(kPhases * (kLeftReach - tap) + phase);
      values[tap] = kernel[distance];
      flt.rows[phase][tap] = roundedCoefficient(distance, values[tap]);
    }
    if (cutoff < kGainLossCutoff) writeUnityRow(values, flt.rows[phase]);
  }
}

Cursor firstOutput(int64_t outRate, int64_t inRate) {
  // Half a phase of error rounds to the nearest phase. A tie goes to the later one only when the rate goes up.
  const int64_t error = outRate - outRate / 2 - (outRate > inRate ? 0 : 1);
  const int64_t step = inRate * kPhases;
  return {.position = 0, .error = error, .step = step / outRate, .errorStep = step % outRate, .modulus = outRate};
}

int64_t sumOfProducts(const int64_t* coefficients, const int32_t* samples, ptrdiff_t stride, int64_t count) {
  int64_t sum = 0;
  for (int64_t tap = 0; tap < count; ++tap) sum += coefficients[tap] * samples[tap * stride];
  return sum;
}

// Writes one output, in any channel mode, from the part of its window that lies inside the block.
void filterOne(srsmpl& p, const int32_t* in, int inCount, int32_t* out) {
  const int64_t first = std::max<int64_t>(p.next.windowStart(), 0);
  const int64_t count = std::min<int64_t>(p.next.windowEnd(), inCount) - first;
  const int64_t* row = p.flt.rows[p.next.phase()] + (first - p.next.windowStart());
  const auto sum = [&](int channel) {
    const int32_t* samples = in + first * p.inChannels + channel;
    // The constant count lets the compiler unroll the usual case.
    return count == kTaps ? sumOfProducts(row, samples, p.inChannels, kTaps)
                          : sumOfProducts(row, samples, p.inChannels, count);
  };
  if (count <= 0) {
    std::fill_n(out, p.outChannels, 0);
  } else if (p.inChannels > p.outChannels) {
    out[0] = toSample(sum(0) + sum(1), kCoefficientBits + 1);
  } else if (p.inChannels < p.outChannels) {
    out[0] = out[1] = toSample(sum(0));
  } else {
    for (int channel = 0; channel < p.inChannels; ++channel) out[channel] = toSample(sum(channel));
  }
  p.lastCentre = p.next.centre();
  p.next.advance();
}

// How many outputs from the cursor on, at most `limit`, have windows that end inside a block of `inCount` samples.
int outputsWithin(const Cursor& cursor, int inCount, int limit) {
  const int64_t end = (int64_t{inCount} + kLeftReach - kTaps + 1) * kPhases;
  if (cursor.position >= end) return 0;
  const Int128 room = Int128{end - cursor.position} * cursor.modulus - cursor.error;
  const Int128 count = (room - 1) / (cursor.step * cursor.modulus + cursor.errorStep) + 1;
  return static_cast<int>(std::min<Int128>(count, limit));
}

}  // namespace

srsmpl* srsmpl_init(int outChannels, int outRate, int inChannels, int inRate) {
  if (outRate < 1 || inRate < 1 || inChannels < 1 || (inChannels > 2 && outChannels != inChannels)) return nullptr;
  auto* p = new (std::nothrow) srsmpl{.flt = {},
                                      .next = firstOutput(outRate, inRate),
                                      .lastCentre = -1,
                                      .inChannels = inChannels,
                                      .outChannels = inChannels > 2 || outChannels == 1 ? outChannels : 2,
                                      .inRate = inRate,
                                      .outRate = outRate};
  if (p) srsmpl_design(p->flt, outRate, inRate);
  return p;
}

void srsmpl_free(srsmpl* p) {
  if (!p) std::puts("srsmpl_free(NULL) called!!!");
  delete p;
}

int64_t srsmpl_input_needed(int outRate, int inRate, int n) { return 1 + (int64_t{n} - 1) * inRate / outRate; }

int64_t srsmpl_input_needed(const srsmpl* p, int n) { return srsmpl_input_needed(p->outRate, p->inRate, n); }

int64_t srsmpl_window_end(const srsmpl* p, int n) {
  const Cursor& next = p->next;
  const int64_t steps = int64_t{n} - 1;
  const Int128 carries = (Int128{next.error} + Int128{next.errorStep} * steps) / next.modulus;
  const Int128 last = Int128{next.position} + Int128{next.step} * steps + carries;
  return static_cast<int64_t>(last >> kPhaseBits) - kLeftReach + kTaps;
}

int srsmpl_taps(const srsmpl*) { return kTaps; }

int srsmpl_process(srsmpl* p, int32_t* out, int n, const int32_t* in, int inCount) {
  int done = 0;
  const auto target = [&] { return out + ptrdiff_t{done} * p->outChannels; };
  for (; done < n && p->next.windowStart() < 0; ++done) filterOne(*p, in, inCount, target());
  if (p->inChannels == 2 && p->outChannels == 2 && done < n) {
    // The last output is left to the plain form, which notes where it lay.
    const int count = outputsWithin(p->next, inCount, n - done - 1);
    if (filterStereoVector(p->flt, p->next, in, target(), count)) done += count;
  }
  for (; done < n; ++done) filterOne(*p, in, inCount, target());
  return 0;
}

int srsmpl_process_all(srsmpl* p, int32_t* out, int maxOut, const int32_t* in, int inCount) {
  const int count = outputsWithin(p->next, inCount, std::max(maxOut, 0));
  srsmpl_process(p, out, count, in, inCount);
  return count;
}

int srsmpl_consumed(srsmpl* p) {
  const int64_t consumed = std::max<int64_t>(p->lastCentre - kLeftReach, 0);
  p->lastCentre -= consumed;
  p->next.position -= consumed * kPhases;
  return static_cast<int>(consumed);
}
