// Volume, delay, the normalizer, dynamics and the two filters with key points.

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/base/log_level.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/pcm.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

using testing::ElementsAre;

namespace {

using Samples = std::vector<int32_t>;

// Opens a new filter for each call, so no envelope, delay or position carries over from another
// case.
Samples through(const char* module, const AnyDict& params, const OvPcm& input) {
  return filterPcm(*opened<OvAudioFilter>(module, params), input);
}

// A key point: at this time, in seconds, the volume is this percentage. The output channel matters
// for panning.
AnyDict point(double time, int percent, int output = 0) {
  return {{"time", time}, {"volume", percent}, {"out_ch", output}};
}

using SoundFilters = EngineTest;

TEST_F(SoundFilters, VolumeWorksInThirtySecondsOnEveryChannel) {
  const auto volume = opened<OvAudioFilter>(
      "avol", {{"volume", 3.0}, {"channel2_volume", 9.0}, {"channel3_mute", 1}, {"channel4_volume", -9.0}});
  // The gain is cut to 32nds: 3 dB is 1.41, which makes 45/32. Channel 2 comes to 63/32, which
  // fits 6 dB, the mean of 3 and 9. The last channel must stay at INT_MAX instead of wrapping
  // round.
  EXPECT_THAT(filterPcm(*volume, workingPcm({32, 32, 32, -3, 0, 0, 0, 0, 32, INT_MAX}, 10)),
              ElementsAre(45, 63, 0, -2, 0, 0, 0, 0, 45, INT_MAX));
  volume->close();
  volume->setParam("mute", 1);
  EXPECT_THAT(filterPcm(*volume, workingPcm({32})), ElementsAre(0));
  EXPECT_EQ(volume->getParam("paramSet").asVector()[15].asDict()["name"], "channel8_mute");
  EXPECT_ASSERTION(filterPcm(*volume, rampPcm(2)), "Only 32 bit samples supported");
}

TEST_F(SoundFilters, TheDelayShiftsWritesOfAnySize) {
  for (int bytes : {1, 2, 4}) {
    const PcmFormat format{2, bytes, 44100};
    const auto delay = opened<OvAudioFilter>("adelay", {{"delay", 1}});
    Samples out;
    // The delay of 1 ms is 44 samples at 44100. The first writes, 10 + 0 + 34, end exactly there,
    // the next is a single sample, and the longer ones span both old and new samples.
    for (int first = 0; int count : {10, 0, 34, 1, 200, 55}) {
      const Samples piece = filterPcm(*delay, rampPcm(count, format, std::exchange(first, first + count)));
      out.insert(out.end(), piece.begin(), piece.end());
    }
    Samples expected = samplesOf(rampPcm(300 - 44, format));
    // The output is as long as the input: 44 silent samples on each of the two channels, then the
    // first 256 of the 300.
    expected.insert(expected.begin(), 2 * 44, 0);
    EXPECT_EQ(out, expected);
  }
  const auto late = opened<OvAudioFilter>("adelay", {{"delay", -200}});
  // A negative delay leaves the samples as they are.
  EXPECT_THAT(filterPcm(*late, workingPcm({1, 2})), ElementsAre(1, 2));
  late->setParam("delay", 100);
  // A delay set after the first write does not hold back this sample.
  EXPECT_THAT(filterPcm(*late, workingPcm({3})), ElementsAre(3));
}

TEST_F(SoundFilters, TheNormalizerNeedsAUsableReportAndKeepsIt) {
  const auto normalizer = opened<OvAudioFilter>("normalizer");
  const OvPcm input = workingPcm({4194304, -1000001, INT_MIN});
  EXPECT_EQ(normalizer->writePcm(&input), OV_ERR_FAILED);
  // A peak above 0 dB is as unusable as no report at all.
  normalizer->setParam("_streamReport", AnyDict("peakLeveldB", 3.0));
  EXPECT_EQ(normalizer->writePcm(&input), OV_ERR_FAILED);

  normalizer->setParam("_streamReport", AnyDict("peakLeveldB", -6.0206));
  normalizer->close();
  normalizer->open();
  // A peak of -6.0206 dB is half of full scale. The gain comes to 1.9, as from 50 to 95 percent:
  // 4194304 * 1.9 gives 7969177 with the fraction cut off, and INT_MIN is held at the limit. The
  // report was set before the close, so it has to outlive it.
  EXPECT_THAT(filterPcm(*normalizer, input), ElementsAre(7969177, -1900001, INT_MIN));
  const OvPcm narrow = rampPcm(4);
  EXPECT_EQ(normalizer->writePcm(&narrow), OV_ERR_FAILED);
  normalizer->setParam("peakAfter", 101);
  EXPECT_EQ(normalizer->writePcm(&input), OV_ERR_FAILED);
}

TEST_F(SoundFilters, EachDynamicsProcessorFollowsItsLaw) {
  const struct {
    AnyDict params;
    // The limiter's threshold is cut to 16-bit steps: -5 dB of 32767 is 18426, times 256 gives
    // 4717056. At -100 dB the threshold is 0 and the result silence. The compressor takes the cube
    // root of what exceeds its own threshold. The noise gate fades in by 1/4800 a sample, so
    // 4800000 gives 1000, then 2000.
    Samples in, out;
  } cases[] = {
      {{}, {8000000, -5}, {8000000, -5}},
      {{{"limiterActive", 1}, {"limiterLevel", -5}}, {8000000, 8000000, 8000000}, {4717056, 4717272, 4717272}},
      {{{"limiterActive", 1}, {"limiterLevel", -100}}, {8000000}, {0}},
      {{{"compressorActive", 1}}, {-8000000, 0}, {-3832284, 0}},
      {{{"compressorActive", 1}, {"compressorLevel", -100}}, {8000000}, {0}},
      {{{"expanderActive", 1}}, {1, 100000}, {0, 1421}},
      {{{"noisegateActive", 1}}, {4800000, 4800000}, {1000, 2000}},
  };
  for (const auto& c : cases) EXPECT_EQ(through("dynamics", c.params, workingPcm(c.in)), c.out) << &c - cases;

  const Samples faded = through("dynamics", {{"noisegateActive", 1}}, workingPcm(Samples(5000, 1000)));
  // Quiet input fades out at the same pace: after 2400 of 4800 samples half is left, and after
  // 4800 nothing.
  EXPECT_EQ(faded[2399], 500);
  EXPECT_EQ(faded[4799], 0);
}

// A release of 0 lets the envelope follow each sample: the limiter clips at its threshold.
TEST_F(SoundFilters, TheLimiterLimitsWithoutARelease) {
  // Cut to 16-bit steps as the filter does: 0.5012 * 32767 gives 16422, times 256 is 4204032. The
  // sine peaks at about 7549746, well above it.
  const double threshold = std::trunc(std::pow(10.0, -6.0 / 20) * 32767) * 256;
  Samples sine;
  for (int i = 0; i < 480; ++i) sine.push_back(std::lrint(0.9 * 8388607 * std::sin(2 * M_PI * 440 * i / 48000)));
  const Samples out =
      through("dynamics", {{"limiterActive", 1}, {"limiterLevel", -6.0}, {"limiterRelease", 0.0}}, workingPcm(sine));
  ASSERT_EQ(out.size(), sine.size());
  for (size_t i = 0; i < sine.size(); ++i) {
    EXPECT_NEAR(out[i], std::clamp<double>(sine[i], -threshold, threshold), 1) << i;
  }
}

TEST_F(SoundFilters, ValuesThatAFilterCannotUseAreRefusedByNameWhenItOpens) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const struct {
    const char* module;
    AnyDict params;
    const char* message;
  } cases[] = {
      {"avol", {{"volume", nan}}, "Filter avol can not use volume nan"},
      {"avol", {{"channel3_volume", -inf}}, "Filter avol can not use channel3_volume -inf"},
      {"adelay", {{"delay", 100000000}}, "Filter adelay can not use delay 100000000"},
      {"normalizer", {{"peakAfter", 0}}, "Filter normalizer can not use peakAfter 0"},
      {"normalizer", {{"peakAfter", -5}}, "Filter normalizer can not use peakAfter -5"},
      {"normalizer", {{"peakAfter", 150}}, "Filter normalizer can not use peakAfter 150"},
      {"normalizer", {{"peakAfter", nan}}, "Filter normalizer can not use peakAfter nan"},
      {"normalizer", {{"peakAfter", "text"}}, "Filter normalizer can not use peakAfter \"text\""},
      {"dynamics", {{"limiterActive", 1}, {"limiterLevel", nan}}, "Filter dynamics can not use limiterLevel nan"},
      {"dynamics", {{"compressorActive", 1}, {"compressorRatio", 0}}, "Filter dynamics can not use compressorRatio 0"},
      {"dynamics",
       {{"compressorActive", 1}, {"compressorRatio", -3}},
       "Filter dynamics can not use compressorRatio -3"},
      {"dynamics", {{"expanderActive", 1}, {"expanderRatio", inf}}, "Filter dynamics can not use expanderRatio inf"},
      {"dynamics",
       {{"noisegateActive", 1}, {"noisegateRelease", -1.0}},
       "Filter dynamics can not use noisegateRelease -1"},
  };
  for (const auto& [module, params, message] : cases) {
    SCOPED_TRACE(message);
    const LogCapture log;
    const auto filter = configured<OvAudioFilter>(module, params);
    EXPECT_EQ(filter->open(), OV_ERR_INVALID_VALUE);
    // The count is exact: one refusal must log its reason once, not repeat it.
    EXPECT_EQ(log.count(message, OV_LOG_ERROR), 1);
  }
  // What a processor that is off holds does not matter.
  EXPECT_EQ(configured<OvAudioFilter>("dynamics", {{"compressorRatio", nan}})->open(), OV_OK);
  // The longest delay still opens.
  EXPECT_EQ(configured<OvAudioFilter>("adelay", {{"delay", 67108000}})->open(), OV_OK);
}

TEST_F(SoundFilters, DynamicsTreatsEachChannelAndEachWriteOnce) {
  const auto dynamics = opened<OvAudioFilter>("dynamics", {{"limiterActive", 1}, {"compressorActive", 1}});
  // A single sample on twelve channels, with just the last one loud enough to be limited or
  // compressed.
  Samples loudLast(12, 1000);
  loudLast.back() = 8000000;
  const OvPcm input = workingPcm(loudLast, 12);
  dynamics->writePcm(&input);
  const Samples out = filterPcm(*dynamics, input);
  ASSERT_EQ(out.size(), 24u);
  // This is the loud channel's neighbour in the second write; it keeps its value, so each channel
  // has an envelope of its own.
  EXPECT_EQ(out[22], 1000);
  // The limiter acts first and brings 8000000 down to 4717272, then the compressor takes the cube
  // root of the excess over 2652416, giving about 3213600. The other order would give about
  // 3832284, which the limiter would not touch.
  EXPECT_NEAR(out[23], 2652416 * std::cbrt(4717272.0 / 2652416), 100);
}

TEST_F(SoundFilters, LevelsRunStraightFromPointToPoint) {
  // The points are out of order and mixed with an entry that is no point and one without a usable
  // time. The expected values follow from 50 percent at 1 s and 150 percent at 3 s alone.
  const AnyVector points(point(3, 150), Any("no point"), point(std::nan(""), 0), point(1, 50));
  auto level = opened<OvAudioFilter>("audiolevel", {{"volume_list_0", points}});
  const auto next = [&](int count) {
    // At two samples a second, each sample is half a second, so the ramps can be read off
    // directly.
    const Samples out = filterPcm(*level, workingPcm(Samples(9 * count, 1000), 9, 2));
    EXPECT_EQ(out.back(), 1000) << "a channel without points";
    return channelOf(workingPcm(out, 9), 0);
  };
  // Before the first point the level runs from 100 percent at 0 s to 50 percent at 1 s, which
  // gives 75 percent halfway.
  EXPECT_THAT(next(3), ElementsAre(1000, 750, 500));
  // The position carries on from the write before: 1.5 s gives 750 and 3 s gives 1500, and after
  // the last point the level holds.
  EXPECT_THAT(next(5), ElementsAre(750, 1000, 1250, 1500, 1500));
  level->close();
  level->open();
  // Opening again starts the time from 0, and the points are kept.
  EXPECT_THAT(next(2), ElementsAre(1000, 750));

  const LogCapture log;
  level.reset();
  EXPECT_EQ(log.count("Closing audio volume module"), 1);
}

TEST_F(SoundFilters, PanningAveragesWhatIsHeardInEachOutput) {
  const auto panning = opened<OvAudioFilter>(
      "panning", {{"panning_list_0", AnyVector(point(0, 100, 0), point(0, 50, 2), point(0, 100, 8))},
                  {"panning_list_1", AnyVector(point(0, 100, 0), point(0, 0, 2))}});
  // Output 0 hears both inputs: (1001 + 3000) / 2 is 2000 with the half dropped. Output 2 hears
  // input 0 at 50 percent, which gives 500; input 1 at 0 percent is not counted in its average.
  // The point for output 8 adds no channel.
  EXPECT_THAT(filterPcm(*panning, workingPcm({1001, 3000}, 2)), ElementsAre(2000, 0, 500));
  panning->setParam("panning_list_1", AnyVector(Any(point(0, 100, 5))));
  // With input 1 sent to output 5, which this layout lacks, output 0 averages input 0 alone.
  EXPECT_THAT(filterPcm(*panning, workingPcm({1001, 3000}, 2)), ElementsAre(1001, 0, 500));

  // Without lists no input reaches an output, so the result is silence on as many channels as came
  // in.
  EXPECT_EQ(through("panning", {}, workingPcm(Samples(10, 5), 10)), Samples(10, 0));
}

}  // namespace
