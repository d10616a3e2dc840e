/*
 * Tests three converting filters without a pipe: aquant changes the sample width, chconvert picks
 * and mixes channels, srconvert changes the rate. Parameters are set first, then the filter is
 * opened and written to. The helper filterPcm writes once and hands back what is ready, including
 * the output of earlier writes, so loops can join its results into one stream. Widths and channels
 * are compared with exact tables; the resampler is measured against ideal tones, or against itself
 * with the input cut differently.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <tuple>

#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/pcm.h"
#include "tests/support/pipes.h"

namespace {

using Samples = std::vector<int32_t>;

// Working samples are 32 bits wide but full scale is that of 24 bits, which leaves room above
// these limits before an integer overflows.
constexpr int kMax24 = 8388607;
constexpr int kMin24 = -8388608;

class AudioConverters : public EngineTest {};

TEST_F(AudioConverters, SampleFormatsMapOntoThe24BitRange) {
  // One-byte values are given with silence at 0.
  const struct {
    int inBytes;
    int outBits;
    Samples in;
    // Widening shifts up to 24 bits: 127 in one byte becomes 127 << 16 = 8323072. Narrowing rounds
    // down and then limits: 65535 >> 16 is 0, -1 stays -1, and kMax24 + 1 ends at 127. From 32 to
    // 32 bits nothing is limited.
    Samples out;
  } cases[] = {
      {1, 32, {-128, 0, 127}, {kMin24, 0, 8323072}},
      {2, 32, {-32768, -1, 32767}, {kMin24, -256, 8388352}},
      {3, 32, {kMin24, -2, kMax24}, {kMin24, -2, kMax24}},
      {4, 32, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX}},
      {4, 8, {kMin24 - 1, -1, 65535, kMax24, kMax24 + 1}, {-128, -1, 0, 127, 127}},
      {4, 16, {INT32_MIN, -1, 255, kMax24, kMax24 + 1}, {-32768, -1, 0, 32767, 32767}},
      {4, 20, {INT32_MIN, -1, 12345678}, {kMin24, -1, kMax24}},
      {2, 16, {-5, 5}, {-5, 5}},
  };
  for (const auto& [inBytes, outBits, in, out] : cases) {
    const auto converter = opened<OvAudioFilter>("aquant", {{"outBitsPerSample", outBits}});
    OvPcm pcm = pcmOf(in, {1, inBytes, 8000});
    pcm.meta = 77;
    converter->writePcm(&pcm);
    // The explicit write and the one inside filterPcm must both be in the result, the second after
    // the first.
    Samples twice = out;
    twice.insert(twice.end(), out.begin(), out.end());
    EXPECT_EQ(filterPcm(*converter, pcm), twice) << inBytes << " to " << outBits;
    // Widths are rounded up to whole bytes, so 20 bits take (20 + 7) / 8 = 3.
    EXPECT_EQ(converter->getPcmPtr()->bytesPerSample, (outBits + 7) / 8);
    EXPECT_EQ(converter->getPcmPtr()->meta, 77);
  }
}

TEST_F(AudioConverters, SampleFormatRefusesWhatItCannotDo) {
  const LogCapture log;
  const auto converter = configured<OvAudioFilter>("aquant", {{"outBitsPerSample", 12}});
  EXPECT_EQ(converter->open(), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("invalid out bits per sample (12)", OV_LOG_ERROR));
  // A filter whose open failed counts as not opened, and writing to it asserts.
  EXPECT_ASSERTION(filterPcm(*converter, workingPcm({1})), "Not opened");
  // The stored state below has an "_on" entry, yet it can not be set as a parameter.
  EXPECT_THROW(converter->setParam("_on", 1), OvParamException);

  converter->setParam("outBitsPerSample", 16);
  converter->open();
  EXPECT_ASSERTION(converter->open());
  EXPECT_ASSERTION(filterPcm(*converter, rampPcm(4, {1, 3})));
  // This mono write settles the channel count, so the stereo write after it is refused with a code
  // and not an assertion.
  filterPcm(*converter, workingPcm({1}));
  const OvPcm wider = workingPcm({1, 2}, 2);
  EXPECT_EQ(converter->writePcm(&wider), OV_ERR_INVALID_ARG);

  AnyDict state;
  converter->store(state);
  EXPECT_EQ(state, AnyDict("name", "aquant", "_on", 1, "_position", 0, "_front", 0, "outBitsPerSample", 16));
  const auto fresh = configured<OvAudioFilter>("aquant");
  EXPECT_EQ(fresh->restore(state), OV_OK);
  EXPECT_EQ(fresh->getParam("info"), Any(AnyDict("outBitsPerSample", 24)));
}

TEST_F(AudioConverters, AWriteWithoutSamplesAddsNothing) {
  OvPcm empty;
  // No samples but a full format, so the filters see a valid layout with nothing in it.
  empty.init(0, 2, 4, 48000);
  for (const char* name : {"aquant", "chconvert", "srconvert"}) {
    EXPECT_EQ(filterPcm(*opened<OvAudioFilter>(name), empty), Samples()) << name;
  }
}

TEST_F(AudioConverters, ChannelsAreCopiedAveragedOrSilent) {
  // There is one entry for each output: a number picks an input channel, a list is averaged, and
  // -1 or an empty list gives silence.
  const AnyVector matrix(2, -1, AnyVector(), AnyVector(0, 1), AnyVector(0, 1, 2), AnyVector(-1, 1), AnyVector(3, 3));
  const auto converter = opened<OvAudioFilter>("chconvert", {{"connMatrix", matrix}});
  // In the first sample 3 and -4 average to -0.5, which becomes -1, while 3, -4 and 0 average to
  // -1/3, which becomes 0. A -1 within a list does not count in the average, so {-1, 1} gives the
  // full -4. Averaging channel 3 with itself must return INT32_MAX and INT32_MIN, though their
  // sums exceed 32 bits.
  EXPECT_EQ(filterPcm(*converter, workingPcm({3, -4, 0, INT32_MAX, 5, 6, 6, INT32_MIN}, 4)),
            (Samples{0, 0, 0, -1, 0, -4, INT32_MAX, 6, 0, 0, 5, 5, 6, INT32_MIN}));
  EXPECT_ASSERTION(filterPcm(*converter, rampPcm(4, {4, 2})));
}

TEST_F(AudioConverters, AnUnusableChannelMatrixWritesNothing) {
  AnyVector seventeen;
  while (seventeen.size() < 17) seventeen.append(0);
  const OvPcm stereo = workingPcm({1, 2}, 2);
  // The matrix {1, 0} swaps left and right, which shows that the filter works before it is given
  // unusable ones.
  const auto converter = opened<OvAudioFilter>("chconvert", {{"connMatrix", AnyVector(1, 0)}});
  EXPECT_EQ(filterPcm(*converter, stereo), (Samples{2, 1}));
  // Matrices set after open are judged at the write: not a list, too many outputs or inputs, and
  // indexes that stereo input lacks. The last has valid indexes but asks for three outputs after
  // two-channel output has begun.
  for (const Any& matrix : AnyVector(5, seventeen, AnyVector(0, seventeen), AnyVector(0, 2), AnyVector(0, -2),
                                     AnyVector(0, AnyVector(0, 2)), AnyVector(0, 1, 1))) {
    converter->setParam("connMatrix", matrix);
    EXPECT_EQ(converter->writePcm(&stereo), OV_ERR_INVALID_ARG);
    EXPECT_EQ(converter->samplesReady(), 0);
  }
}

TEST_F(AudioConverters, AChannelMatrixThatNoInputCanSatisfyIsRefusedAtOpen) {
  AnyVector seventeen;
  while (seventeen.size() < 17) seventeen.append(0);
  // These are wrong for any input. An index such as 2 is not refused here, since whether it exists
  // depends on the input.
  const struct {
    AnyVector matrix;
    const char* message;
  } cases[] = {{seventeen, "Can not make 17 channels, the channel converter makes 1 to 16"},
               {AnyVector(0, seventeen), "Invalid channel matrix, an output channel mixes 1 to 16 input channels"},
               {AnyVector(0, -2), "Invalid channel matrix, an output channel mixes 1 to 16 input channels"}};
  for (const auto& [matrix, message] : cases) {
    const LogCapture log;
    const auto converter = configured<OvAudioFilter>("chconvert", {{"connMatrix", matrix}});
    EXPECT_EQ(converter->open(), OV_ERR_INVALID_VALUE) << message;
    EXPECT_TRUE(log.contains(message, OV_LOG_ERROR)) << message;
  }
  // Sixteen, one of them the average of sixteen inputs.
  AnyVector inputs;
  while (inputs.size() < 16) inputs.append(0);
  // Wrapping the list in Any makes it the first entry; the loop below then adds fifteen silent
  // outputs.
  AnyVector sixteen{Any(inputs)};
  while (sixteen.size() < 16) sixteen.append(-1);
  EXPECT_EQ(configured<OvAudioFilter>("chconvert", {{"connMatrix", sixteen}})->open(), OV_OK);
}

// The block is the number of outputs the converter makes at a time: with 1000, nothing comes out
// until the input suffices for 1000 outputs. With 0 it does not wait for a block.
CodecPtr<OvAudioFilter> resampler(int in, int out, int block) {
  return opened<OvAudioFilter>("srconvert", {{"inSamplerate", in}, {"outSamplerate", out}, {"splsToGet", block}});
}

// The product is a double from its first factors on, so long positions do not overflow an integer.
// The factor 0.9 keeps the peak below full scale.
double tone(double hertz, int position, int rate) {
  return 0.9 * kMax24 * std::sin(2 * std::numbers::pi * hertz * position / rate);
}

// Resamples a stereo tone in writes of `piece` samples, and compares it with the same tone at the output rate.
double signalToNoise(double hertz, int in, int out, int block, int piece, int total) {
  const auto converter = resampler(in, out, block);
  Samples result;
  for (int start = 0; start < total; start += piece) {
    Samples values;
    for (int i = start; i < std::min(start + piece, total); ++i) {
      // The second channel is the first one inverted, so swapped or mixed channels would show as
      // noise.
      for (const int sign : {1, -1}) values.push_back(sign * std::lround(tone(hertz, i, in)));
    }
    for (int32_t value : filterPcm(*converter, workingPcm(values, 2, in))) result.push_back(value);
  }
  // Less than a block and a window may still be held back.
  const double expected = 1.0 * total * out / in;
  EXPECT_LE(result.size() / 2, expected);
  EXPECT_GE(result.size() / 2, expected - block - 18.0 * out / in - 2);
  double signal = 0;
  double noise = 0;
  // Skips 40 values, which are 20 stereo samples, where the window still reaches back before the
  // start of the tone.
  for (size_t i = 40; i < result.size(); ++i) {
    const double ideal = (i % 2 ? -1 : 1) * tone(hertz, i / 2, out);
    signal += ideal * ideal;
    noise += std::pow(result[i] - ideal, 2);
  }
  // A ratio of powers, hence the factor 10. Timing counts too: at 1000 Hz and 48000 samples a
  // second, one sample of offset is 0.13 radians and leaves about 18 dB, far below the 63 asked
  // for.
  return 10 * std::log10(signal / noise);
}

TEST_F(AudioConverters, ResampledTonesAreCleanAndOnTime) {
  for (const auto& [in, out] : {std::pair(44100, 48000), {48000, 44100}}) {
    EXPECT_GE(signalToNoise(1000, in, out, 1000, 1024, 20000), 63) << in;
    EXPECT_GE(signalToNoise(10000, in, out, 1000, 1024, 20000), 43) << in;
  }
}

TEST_F(AudioConverters, NoWriteSizeLosesASample) {
  for (const int block : {0, 16, 1000}) {
    // A sample lost between two writes would shift everything after it. Writes of 1 are shorter
    // than the filter window, and those of 5000 hold several blocks.
    for (const int piece : {1, 333, 5000})
      EXPECT_GE(signalToNoise(1000, 44100, 48000, block, piece, 5000), 63) << piece;
    // One large write makes the converter run many blocks in a row; the small blocks of 16 give
    // over 14000 of them.
    EXPECT_GE(signalToNoise(1000, 48000, 44100, block, 250000, 250000), 63) << block;
  }
}

TEST_F(AudioConverters, StrongDownsamplingLeavesNoGapAtTheEndOfABlock) {
  const Samples out = filterPcm(*resampler(192000, 8000, 16), workingPcm(Samples(4000, 1000000), 1, 192000));
  // At 24 to 1, the 4000 inputs span 166 outputs, and whole blocks of 16 make 160 of those.
  ASSERT_EQ(out.size(), 160u);
  // The first output lacks the input before the stream. The others are compared with each other,
  // as the constant's exact level is not the point here.
  EXPECT_EQ(Samples(out.begin() + 1, out.end()), Samples(159, out[1]));
}

// A block's last output needs the input up to the end of its window, though the next block's first output lies a step
// into its input. Blocks and writes are those of a stream with video at 25 frames a second.
TEST_F(AudioConverters, DownsamplingWeighsEveryOutputByItsWholeWindow) {
  for (const auto& [in, out] : {std::pair(48000, 8000), {192000, 48000}, {96000, 44100}}) {
    SCOPED_TRACE(testing::Message() << in << " to " << out);
    constexpr double kHertz = 101;
    constexpr double kAmplitude = kMax24 / 2.0;
    // Blocks and writes match in time: from 48000 to 8000, a write of 1920 samples spans a block
    // of 320.
    const auto converter = resampler(in, out, out / 25);
    Samples result;
    for (int start = 0; start < in; start += in / 25) {
      Samples values;
      for (int i = start; i < start + in / 25; ++i) {
        values.push_back(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kHertz * i / in)));
      }
      for (const int32_t value : filterPcm(*converter, workingPcm(values, 1, in))) result.push_back(value);
    }
    // Up to two of the 25 blocks may still be held back.
    ASSERT_GE(result.size(), out * 23u / 25);
    // The first outputs lack the input before the stream.
    double worst = 0;
    // Takes the largest error rather than the mean, so that a single bad output at the end of a
    // block is not averaged away.
    for (size_t i = 2; i < result.size(); ++i) {
      const double ideal = kAmplitude * std::sin(2 * std::numbers::pi * kHertz * i / out);
      worst = std::max(worst, std::abs(result[i] - ideal));
    }
    EXPECT_LT(20 * std::log10(worst / kAmplitude), -65);
  }
  // Where each row of the filter sums to unity, a constant comes out as it went in.
  const Samples out = filterPcm(*resampler(48000, 8000, 320), workingPcm(Samples(48000, 20000), 1, 48000));
  ASSERT_GE(out.size(), 7000u);
  EXPECT_EQ(Samples(out.begin() + 2, out.end()), Samples(out.size() - 2, 20000));
}

TEST_F(AudioConverters, ResampledSamplesDoNotDependOnHowTheInputIsCut) {
  constexpr int kTotal = 30000;
  for (const auto& [in, out, channels] : {std::tuple(48000, 8000, 1),
                                          {192000, 48000, 2},
                                          {96000, 44100, 2},
                                          {44100, 48000, 1},
                                          {48000, 16000, 6},
                                          {44100, 8000, 1},
                                          {48000, 22050, 2},
                                          {32000, 48000, 2}}) {
    SCOPED_TRACE(testing::Message() << in << " to " << out << ", " << channels << " channels");
    // A fixed seed for each pair of rates keeps a failure repeatable.
    std::mt19937 random(in + out);
    Samples all(kTotal * channels);
    // The remainder is 0 to 2^24 - 1, so taking off 2^23 gives exactly the 24-bit range.
    std::ranges::generate(all, [&] { return static_cast<int32_t>(random() % (1 << 24)) - (1 << 23); });
    // The reference: the same input in a single write with a constant block.
    const Samples once = filterPcm(*resampler(in, out, 1000), workingPcm(all, channels, in));

    // The rates of a converter that has run before are those set since it was closed.
    const auto cut = resampler(in * 2, out, 1000);
    filterPcm(*cut, workingPcm(Samples(5000 * channels, 12345), channels, in * 2));
    cut->close();
    cut->setParam("inSamplerate", in);
    cut->open();
    Samples pieces;
    for (int start = 0; start < kTotal;) {
      // The pipe sets the block before every write.
      cut->setParam("splsToGet", static_cast<int>(1 + random() % 700));
      // A piece may be 0 to 2999 samples long, so empty writes occur as well.
      const int end = std::min<int>(kTotal, start + random() % 3000);
      const Samples part(all.begin() + start * channels, all.begin() + end * channels);
      for (const int32_t value : filterPcm(*cut, workingPcm(part, channels, in))) pieces.push_back(value);
      start = end;
    }
    // Each holds back less than its last block and a window.
    ASSERT_GE(pieces.size(), once.size() - 700 * channels);
    ASSERT_GE(once.size(), pieces.size() - 1000 * channels);
    // The two hold back different amounts at the end, so just the part that both have produced is
    // compared.
    const size_t common = std::min(once.size(), pieces.size());
    EXPECT_EQ(Samples(pieces.begin(), pieces.begin() + common), Samples(once.begin(), once.begin() + common));
  }
}

TEST_F(AudioConverters, ResamplerWaitsForAWholeBlock) {
  const auto converter = resampler(48000, 44100, 1000);
  const OvPcm input = rampPcm(1024, {1, 4});
  // The 1000 outputs span 1088 whole input samples (1000 * 48000 / 44100), and 16 more are asked
  // for on top.
  EXPECT_EQ(converter->getParam("splsNeed"), Any(1104));
  EXPECT_EQ(filterPcm(*converter, input).size(), 0u);
  // Now 2048 samples are in: enough for the 1104 of one block, too few for a second.
  EXPECT_EQ(filterPcm(*converter, input).size(), 1000u);
  // The block used up 1080 of the 2048 samples. The 968 that remain count towards the next block,
  // which leaves 136 to bring.
  EXPECT_EQ(converter->getParam("splsNeed"), Any(1104 - 968));
  EXPECT_EQ(converter->getPcmPtr()->samplerate(), 44100);

  EXPECT_EQ(converter->setParam("splsToGet", -1), OV_ERR_INVALID_VALUE);
  converter->setParam("splsToGet", 0);
  EXPECT_EQ(converter->getParam("splsNeed"), Any(0));
  converter->close();
  // Closing brings back the block size from before the open; the 0 set while running is gone.
  EXPECT_EQ(converter->getParam("splsToGet"), Any(1000));
}

TEST_F(AudioConverters, ResamplerRefusesAtOpenARatioBeyondItsFilter) {
  // Every pair of the usual rates converts; beyond them, downwards first, where the level falls with the ratio.
  const struct {
    int in;
    int out;
    // Null stands for a pair that must open. Both limits are tried exactly, 24 down and 1024 up,
    // and just beyond: 24001 to 1000 and 1000 to 1024001.
    const char* refusal;
  } cases[] = {
      {192000, 8000, nullptr},
      {8000, 768000, nullptr},
      {24000, 1000, nullptr},
      {1000, 1024000, nullptr},
      {1, 1, nullptr},
      {24001, 1000, "the rate may go down 24 times at most"},
      {48000, 750, "the rate may go down 24 times at most"},
      {1000, 1024001, "the rate may go up 1024 times at most"},
      {1, 44100, "the rate may go up 1024 times at most"},
  };
  for (const auto& [in, out, refusal] : cases) {
    const auto converter = configured<OvAudioFilter>("srconvert", {{"inSamplerate", in}, {"outSamplerate", out}});
    const LogCapture log;
    EXPECT_EQ(converter->open(), refusal ? OV_ERR_INVALID_VALUE : OV_OK) << in << " to " << out;
    const std::string reason = "cannot convert " + std::to_string(in) + " Hz to " + std::to_string(out) + " Hz";
    // For accepted pairs the comparison turns round: the log must not hold the start of the
    // message.
    EXPECT_EQ(log.contains(reason + ": " + (refusal ? refusal : ""), OV_LOG_ERROR), refusal != nullptr) << in;
  }
  // Rates set after open count from the first write, which gives the same reason.
  const auto converter = resampler(48000, 44100, 16);
  converter->setParam("outSamplerate", 1000);
  const OvPcm input = rampPcm(100, {1, 4});
  const LogCapture log;
  // Open gives OV_ERR_INVALID_VALUE for such a ratio, a write OV_ERR_FAILED.
  EXPECT_EQ(converter->writePcm(&input), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("cannot convert 48000 Hz to 1000 Hz: the rate may go down 24 times at most", OV_LOG_ERROR));
}

TEST_F(AudioConverters, ResamplerCopiesEqualRatesAndRefusesImpossibleInput) {
  const OvPcm narrow = rampPcm(100, {2, 2});
  // Equal rates are copied, so even two-byte samples pass; with different rates they are refused.
  EXPECT_EQ(filterPcm(*resampler(8000, 8000, 1000), narrow), samplesOf(narrow));
  EXPECT_EQ(resampler(48000, 44100, 16)->writePcm(&narrow), OV_ERR_FAILED);
  const OvPcm wide = rampPcm(100, {2, 4});
  EXPECT_EQ(resampler(48000, -1, 16)->writePcm(&wide), OV_ERR_FAILED);
  EXPECT_EQ(resampler(0, 48000, 16)->writePcm(&wide), OV_ERR_FAILED);

  const auto mono = resampler(48000, 44100, 16);
  // One mono sample is enough to settle the channel count for the stereo write that follows.
  filterPcm(*mono, workingPcm({1}));
  EXPECT_EQ(mono->writePcm(&wide), OV_ERR_INVALID_ARG);
}

}  // namespace
