/*
 * Checks the resampler's C interface against Model, a slow and plain version of the same filter
 * that has to agree in every bit. A handle from srsmpl_init is used in two ways: srsmpl_process
 * makes a given number of outputs, while srsmpl_process_all makes as many as the input and the
 * output buffer allow. After either, srsmpl_consumed tells how far the caller may move its input
 * on, and reading it sets the count back to 0. Further tests cover the level under strong
 * downsampling, input cut into pieces, and refused formats.
 */
#include "builtin/audio/resampler.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tests/support/guarded_pages.h"

namespace {

using Samples = std::vector<int32_t>;

struct Conversion {
  int inChannels;
  int outChannels;
  int inRate;
  int outRate;
};

// The design written out plainly: one coefficient, one step and one product at a time.
class Model {
 public:
  // The position moves in 64ths of an input sample. The accumulator starts one step short of half
  // the output rate, so the first advance lands on phase 0 and later phases are rounded to the
  // nearest.
  explicit Model(const Conversion& s) : _s(s), _step(64LL * (s.outRate - s.inRate)), _acc(s.outRate / 2 - _step) {
    // Going down, the cut-off lies a little below half the output rate, to keep what that rate can
    // not hold from folding back.
    const double fc = s.outRate < s.inRate ? 0.93 * s.outRate / s.inRate : 1.0;
    // Entry 0 is the centre of the sinc. The last entry, 512, is reached by tap 15 at phase 0 and
    // stays zero, since the loop below ends at 511.
    double kernel[513] = {16384 * fc};
    for (int i = 1; i < 512; ++i) {
      const double x = std::numbers::pi * i / 64;
      // A Kaiser window with a shape of 9, which tapers the sinc towards both ends.
      const double window = std::cyl_bessel_i(0, 9 * std::sqrt(1 - std::pow(i / 511.0, 2))) / std::cyl_bessel_i(0, 9);
      kernel[i] = 16384 * window * std::sin(x * fc) / x;
    }
    for (int phase = 0; phase < 64; ++phase) {
      double row[16];
      for (int tap = 0; tap < 16; ++tap) {
        // Distance from the tap to the output in 64ths of a sample; the kernel is symmetric, so
        // the sign does not matter.
        const int i = std::abs(64 * (7 - tap) + phase);
        row[tap] = kernel[i];
        // The centre is not rounded like the others: from 96000 to 44100 it is 6999.55, which
        // becomes 6999 here and would be 7000 with lround.
        _rows[phase][tap] = i == 0 ? std::floor(kernel[0] + 0.1) : std::lround(kernel[i]);
      }
      // Starts from the unrounded row, so the rounding above has no influence on the scaled one.
      if (fc < 0.35) unity(row, _rows[phase]);
    }
  }

  // The next `n` outputs; there is no input beyond `in`.
  Samples run(const Samples& in, int n) {
    Samples out;
    while (n-- > 0) {
      // From 44100 to 48000 the step is 249600. The second output takes 24000 + 249600 = 273600,
      // subtracts 48000 five times and has phase -5. The shift makes that -1, so the position
      // stays at sample 0, and the mask gives phase 59: 59/64 is 0.92, next to the true 0.919.
      for (_acc += _step; _acc < 0; _acc += _s.outRate) ++_phase;
      for (; _acc > _s.outRate; _acc -= _s.outRate) --_phase;
      _pos += (_phase >> 6) + 1;
      _phase &= 63;
      for (int c = 0; c < _s.outChannels; ++c) {
        // Stereo to mono adds both channels and halves them with one more bit of shift. The
        // rounding constants are one below half, so ties go down: a sum of 8192 gives 0, and 8193
        // gives 1.
        const int64_t value = _s.inChannels > _s.outChannels ? (_sum(in, 0) + _sum(in, 1) + 16383) >> 15
                                                             : (_sum(in, c % _s.inChannels) + 8191) >> 14;
        out.push_back(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
      }
    }
    return out;
  }

 private:
  int64_t _sum(const Samples& in, int channel) const {
    int64_t sum = 0;
    for (int tap = 0; tap < 16; ++tap) {
      // The window covers seven samples before the position and eight after it. Samples outside
      // the input count as zero.
      const int index = (_pos - 7 + tap) * _s.inChannels + channel;
      if (index >= 0 && index < std::ssize(in)) sum += _rows[_phase][tap] * in[index];
    }
    return sum;
  }

  // Scales a row to sum to 16384. Rounding each down leaves a few units, one for each of the taps that lost most.
  static void unity(const double (&row)[16], int64_t (&rounded)[16]) {
    double sum = 0;
    for (const double value : row) sum += value;
    std::vector<std::pair<double, int>> lost;
    int64_t units = 16384;
    for (int tap = 0; tap < 16; ++tap) {
      const double scaled = row[tap] * 16384 / sum;
      rounded[tap] = std::floor(scaled);
      units -= rounded[tap];
      // The loss is stored as a negative number, so the ascending sort puts the taps that lost
      // most first. Being stable, it leaves equal ones in tap order.
      lost.push_back({rounded[tap] - scaled, tap});
    }
    std::ranges::stable_sort(lost, {}, &std::pair<double, int>::first);
    for (int i = 0; i < units; ++i) ++rounded[lost[i].second];
  }

  Conversion _s;
  int64_t _rows[64][16] = {};
  // Must stay declared before _acc, whose initial value is computed from it.
  int64_t _step;
  int64_t _acc;
  // Each output moves on by at least (phase >> 6) + 1, so the first one lands on sample 0.
  int _pos = -1;
  int _phase = 0;
};

// Noise over the whole 32-bit range, which also drives many sums into saturation.
Samples noise(int values) {
  std::mt19937 random(values);
  Samples samples(values);
  std::ranges::generate(samples, [&] { return static_cast<int32_t>(random()); });
  return samples;
}

// The C function takes the output side first, the reverse of Conversion. As all four are plain
// integers, a swap would compile unnoticed.
ResamplerPtr create(const Conversion& s) {
  return ResamplerPtr(srsmpl_init(s.outChannels, s.outRate, s.inChannels, s.inRate));
}

// 128 to 129 and 129 to 128 put outputs exactly between two phases.
constexpr Conversion kConversions[] = {{1, 1, 44100, 48000}, {1, 2, 48000, 44100}, {2, 1, 32000, 48000},
                                       {2, 2, 44100, 48000}, {2, 2, 48000, 44100}, {2, 2, 8000, 96000},
                                       {2, 2, 48000, 8000},  {6, 6, 96000, 44100}, {2, 2, 127, 128},
                                       {2, 2, 129, 128},     {3, 3, 11025, 22051}, {1, 1, 3, 1}};

// The extremes of the range, in runs that build the largest sums of either sign.
Samples extremes(int values) {
  std::mt19937 random(values);
  Samples samples(values);
  // A run is written 24 samples long, but the next may start after 1 to 24 of them and overwrite
  // the rest. Some runs thus fill a whole window of 16 taps.
  for (int at = 0; at < values; at += 1 + random() % 24) {
    std::fill(samples.begin() + at, samples.begin() + std::min(values, at + 24), random() % 2 ? INT32_MAX : INT32_MIN);
  }
  return samples;
}

TEST(Resampler, EveryModeAndInstructionSetGivesTheDesignBitForBit) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    // Limits Highway to one instruction set, so that this round runs that version of the code.
    hwy::SetSupportedTargetsForTest(target);
    for (const Conversion& s : kConversions) {
      for (const int input : {500, 37}) {
        for (const Samples& samples : {noise(input * s.inChannels), extremes(input * s.inChannels)}) {
          SCOPED_TRACE(testing::Message() << hwy::TargetName(target) << ' ' << s.inRate << "->" << s.outRate << ", "
                                          << input << " samples from " << samples[0]);
          // The input ends where memory does.
          const std::shared_ptr<uint8_t> bytes = bytesBeforeGuardPage(samples.size() * sizeof(int32_t));
          auto* in = reinterpret_cast<int32_t*>(bytes.get());
          std::ranges::copy(samples, in);
          // Runs past the end of the input, through the cut windows into silence.
          const int n = (input + 20LL) * s.outRate / s.inRate;
          // Filled with ones, so that an output which is never written differs from the silence
          // expected at the end.
          Samples out(n * s.outChannels, 1);
          EXPECT_EQ(srsmpl_process(create(s).get(), out.data(), n, in, input), 0);
          // Resampler and model both start afresh for each input, as both carry their position
          // from call to call.
          EXPECT_EQ(out, Model(s).run(samples, n));
        }
      }
    }
  }
  // Gives the choice back to Highway; otherwise later tests would stay on the last instruction
  // set.
  hwy::SetSupportedTargetsForTest(0);
}

// Where the window is short for its cut-off, each of its rows is scaled to unity: a constant comes out exact, and a low
// tone at its level.
TEST(Resampler, StrongDownsamplingKeepsTheLevel) {
  // The ratios run from 3 to 24. Even the mildest has a cut-off of 0.93 / 3 = 0.31, below the 0.35
  // under which rows are scaled.
  constexpr Conversion kStrong[] = {
      {1, 1, 48000, 16000}, {1, 1, 48000, 12000}, {1, 1, 48000, 8000}, {1, 1, 44100, 4000}, {1, 1, 48000, 2000}};
  constexpr int kInput = 48000;
  constexpr double kAmplitude = 1 << 28;
  for (const Conversion& s : kStrong) {
    SCOPED_TRACE(testing::Message() << s.inRate << "->" << s.outRate);
    const int n = int64_t{kInput} * s.outRate / s.inRate;
    // The middle half, whose windows lie whole inside the input.
    const auto middle = [&](const Samples& out) { return Samples(out.begin() + n / 4, out.begin() + 3 * n / 4); };

    Samples out(n);
    srsmpl_process(create(s).get(), out.data(), n, Samples(kInput, 1 << 24).data(), kInput);
    EXPECT_EQ(middle(out), Samples(n / 2, 1 << 24));

    constexpr double kHertz = 100;
    Samples tone(kInput);
    for (int i = 0; i < kInput; ++i)
      tone[i] = std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kHertz * i / s.inRate));
    srsmpl_process(create(s).get(), out.data(), n, tone.data(), kInput);
    double sine = 0;
    double cosine = 0;
    for (int i = n / 4; i < 3 * n / 4; ++i) {
      const double angle = 2 * std::numbers::pi * kHertz * i / s.outRate;
      sine += out[i] * std::sin(angle);
      cosine += out[i] * std::cos(angle);
    }
    // The sums against a sine and a cosine yield the amplitude whatever the delay. Each sum grows
    // by half the amplitude per sample, hence the factor 2. The limit of 0.02 dB is about 0.2
    // percent.
    const double level = 2 * std::hypot(sine, cosine) / (n / 2) / kAmplitude;
    EXPECT_NEAR(20 * std::log10(level), 0, 0.02);
  }
}

TEST(Resampler, ProcessingAllGivesTheSameSamplesHoweverTheInputIsCut) {
  for (const Conversion& s : kConversions) {
    for (const int piece : {1, 5, 100}) {
      SCOPED_TRACE(testing::Message() << s.inRate << "->" << s.outRate << " by " << piece);
      constexpr int kInput = 300;
      const Samples in = noise(kInput * s.inChannels);
      const ResamplerPtr resampler = create(s);
      Samples out;
      // While end moves on by a piece, start moves on by what was consumed, so each block begins
      // with the unused tail of the one before. The window needs that tail again.
      for (int start = 0, end = piece; end <= kInput; end += piece) {
        const Samples block(in.begin() + start * s.inChannels, in.begin() + end * s.inChannels);
        Samples part(2000 * s.outChannels);
        // The room for 2000 outputs must not run out, or the count below would fall short; the
        // largest ratio here, 12, makes about 1300 from the longest block.
        const int n = srsmpl_process_all(resampler.get(), part.data(), 2000, block.data(), end - start);
        out.insert(out.end(), part.begin(), part.begin() + n * s.outChannels);
        start += srsmpl_consumed(resampler.get());
      }
      // Only the outputs centred on the last eight samples are held back.
      const int n = out.size() / s.outChannels;
      EXPECT_NEAR(n, (kInput - 8.0) * s.outRate / s.inRate, 1.0);
      EXPECT_EQ(out, Model(s).run(in, n));
    }
  }
}

TEST(Resampler, ReportsWhatItNeedsAndHasConsumed) {
  const ResamplerPtr down = create({1, 1, 48000, 44100});
  EXPECT_EQ(srsmpl_input_needed(down.get(), 1), 1);
  EXPECT_EQ(srsmpl_input_needed(down.get(), 1600), 1741);

  const ResamplerPtr same = create({1, 1, 48000, 48000});
  const Samples in = noise(200);
  Samples out(101);
  EXPECT_EQ(srsmpl_process_all(same.get(), out.data(), 6, in.data(), 200), 6);
  // The last output lies at sample 5 and its window begins before the stream, so nothing can be
  // dropped yet.
  EXPECT_EQ(srsmpl_consumed(same.get()), 0);
  srsmpl_process(same.get(), out.data() + 6, 95, in.data(), 200);
  // The last of the 101 outputs lies at sample 100, and its window begins seven before it, at 93.
  EXPECT_EQ(srsmpl_consumed(same.get()), 93);
  EXPECT_EQ(srsmpl_consumed(same.get()), 0);
  // At equal rates the phase stays 0, where the centre tap is unity and the others are zero, so
  // samples pass unchanged.
  EXPECT_EQ(out, Samples(in.begin(), in.begin() + 101));
}

TEST(Resampler, RefusesWhatItCannotConvert) {
  // More outputs than inputs are fine, as the inputs are repeated; going down from 4 to 3 channels
  // is refused, as are no channels and rates of 0 or less.
  EXPECT_TRUE(create({2, 3, 44100, 48000}));
  for (const Conversion& s :
       {Conversion{4, 3, 44100, 48000}, {0, 0, 44100, 48000}, {2, 2, 0, 48000}, {2, 2, 44100, -1}}) {
    EXPECT_FALSE(create(s));
  }
}

}  // namespace
