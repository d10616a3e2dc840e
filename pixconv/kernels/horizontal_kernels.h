#pragma once

// The plain kernels that resample a row of pixels with `Channels` interleaved samples each.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "pixconv/kernels/row_job.h"
#include "pixconv/kernels/samples.h"

namespace pixconv {

// A filter formula reads `tap(0)` to `tap(kTaps - 1)`.

template <class T>
struct HorizontalNearest {
  using In = T;
  using Out = T;
  static constexpr int kTaps = 1;

  static int filter(const HorizontalFilter&, int, auto tap) { return tap(0); }
};

template <class T>
struct HorizontalTwoTaps {
  using In = T;
  using Out = T;
  static constexpr int kTaps = 2;

  static int filter(const HorizontalFilter&, int fraction, auto tap) {
    return tap(0) + int((int64_t{tap(1) - tap(0)} * fraction + 32768) >> 16);
  }
};

template <class InT, class OutT>
struct HorizontalEightTaps {
  using In = InT;
  using Out = OutT;
  static constexpr int kTaps = kMaxTaps;

  static int filter(const HorizontalFilter& table, int phase, auto tap) {
    int sum = 0;
    for (int t = 0; t < kTaps; ++t) sum += table.phases[phase][t] * tap(t);
    // Widening limits the sum before it doubles it, and so ends at 65534.
    return sizeof(In) == sizeof(Out) ? roundTo<Out, 7>(sum) : 2 * std::clamp(sum, 0, 32767);
  }
};

template <class Formula, int Channels>
struct HorizontalKernel {
  static void run(const RowJob& job, int begin, int end) {
    const HorizontalFilter& table = *job.constants->horizontal;
    const HorizontalFilter::Position* const positions = table.positions.data();
    const int last = table.lastInput;
    const uint8_t* const in = job.in[0];
    uint8_t* const out = job.out[0];
    for (int x = begin; x < end; ++x) {
      const HorizontalFilter::Position at = positions[x];
      const auto filterPixel = [&](auto pixelOfTap) {
        for (int c = 0; c < Channels; ++c) {
          const auto tap = [&](int t) {
            return int{loadSample<typename Formula::In>(in, pixelOfTap(t) * Channels + c)};
          };
          storeSample<typename Formula::Out>(out, x * Channels + c, Formula::filter(table, at.fraction, tap));
        }
      };
      if (at.first >= 0 && at.first + Formula::kTaps - 1 <= last) {
        filterPixel([&](int t) { return at.first + t; });
      } else {
        filterPixel([&](int t) { return std::clamp(at.first + t, 0, last); });
      }
    }
  }
};

/// What lifts every sum of 8-bit samples under `taps`, with its rounding, to at least 0: a multiple of 128, so that
/// it drops out whole with the fraction bits. Nothing when the highest sum would then pass 16 unsigned bits.
inline std::optional<int> unsignedWordBias(const Taps& taps) {
  int lowest = 0, highest = 0;
  for (const int tap : taps) (tap < 0 ? lowest : highest) += tap * 255;
  const int bias = (-lowest + 127) / 128 * 128;
  if (highest + 64 + bias > UINT16_MAX) return std::nullopt;
  return bias;
}

/// The eight-tap filter of 8-bit planar rows where its positions follow `Pattern`. Only vector forms differ.
template <FixedPhases Pattern>
struct FixedPhaseKernel {
  static void run(const RowJob& job, int begin, int end) {
    HorizontalKernel<HorizontalEightTaps<uint8_t, uint8_t>, 1>::run(job, begin, end);
  }
};

// A halving formula makes output `x` of `count` from `at(offset)`, the input at 2x + offset. Its 2 count + 1 inputs
// begin at offset -1 of output 0; `count` is at least 2.

/// The half-band halvers keep this many extra bits from the first of them until a narrower ends the chain.
inline constexpr int kHalvingExtraBits = 5;

/// (-1, 0, 9, 16, 9, 0, -1) / 32, with (1, 2, 1) / 4 at the ends, where an input lies on either side of the centre but
/// not three. With equal types the input has the extra bits.
template <class InT, class OutT>
struct HalfBandHalver {
  using In = InT;
  using Out = OutT;

  static int halve(int x, int count, auto at) {
    const int sum = x == 0 || x == count - 1 ? 8 * (at(-1) + 2 * at(0) + at(1))
                                             : 16 * at(0) + 9 * (at(-1) + at(1)) - (at(-3) + at(3));
    return sizeof(In) == sizeof(Out) ? roundTo<Out, kHalvingExtraBits>(sum) : sum;
  }
};

/// (1, 2, 1) / 4. With `ShortEnds`, as the last halving of a chain, the first output does not read the input before
/// it, nor the last the one after it: the 2 count - 1 inputs begin at offset 0 of output 0.
template <class T, bool ShortEnds>
struct TriangleHalver {
  using In = T;
  using Out = T;

  static int halve(int x, int count, auto at) {
    const bool first = ShortEnds && x == 0, last = ShortEnds && x == count - 1;
    return (at(first ? 0 : -1) + 2 * at(0) + at(last ? 0 : 1) + 2) >> 2;
  }
};

template <class Formula, int Channels>
struct HalvingKernel {
  static void run(const RowJob& job, int begin, int end) {
    const int count = job.count;
    const uint8_t* const in = job.in[0];
    uint8_t* const out = job.out[0];
    for (int x = begin; x < end; ++x) {
      for (int c = 0; c < Channels; ++c) {
        const auto at = [&](int offset) {
          return int{loadSample<typename Formula::In>(in, (2 * x + offset) * Channels + c)};
        };
        storeSample<typename Formula::Out>(out, x * Channels + c, Formula::halve(x, count, at));
      }
    }
  }
};

}  // namespace pixconv
