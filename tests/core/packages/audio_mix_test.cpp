/*
 * Drives the mixer with single samples and then takes its weights, and a whole mix setup, through
 * storing and reloading. The mixer is addressed by output channel, input stream and channel within
 * that stream, the same three numbers that form its stored keys. The setup names files instead of
 * streams, and after a load it knows the files and streams only through the weights that use them.
 * Several expectations therefore depend on the order in which the output channels refer to their
 * sources.
 */
#include "core/packages/audio_mix.h"

#include <gmock/gmock.h>

#include <climits>
#include <cmath>

#include "core/base/status.h"
#include "core/packages/audio_mix_setup.h"
#include "tests/support/assertions.h"
#include "tests/support/comma_locale.h"
#include "tests/support/files.h"
#include "tests/support/pcm.h"
#include "tests/support/values.h"

namespace {

TEST(AudioMix, ShiftsEachProductAndLimitsTheSum) {
  // Weights have 16 fraction bits, so 0.5 is 32768. Each product is shifted before the sum: 1 *
  // 32768 >> 16 is 0 for both inputs, which gives 0 where the joint product would give 1. For -1
  // each shift rounds down to -1, hence -2. The sum is then limited to -8388608..8388607, as with
  // 6000000 + 6000000.
  const struct {
    double weight;
    int32_t a, b, sum;
  } cases[] = {{0.5, 1000, 0, 500},
               {0.5, 1, 1, 0},
               {0.5, -1, -1, -2},
               {-1.0, 65536, 0, -65535},
               {1.0, 6000000, 6000000, 8388607},
               {1000.0, 3000000, 0, 8388607},
               {32767.0, INT_MIN, INT_MIN, -8388608}};
  for (const auto [weight, a, b, sum] : cases) {
    OvAudioMix mix;
    ASSERT_EQ(mix.init(2, AnyVector(1, 2)), OV_OK);
    mix.setWeight(1, 0, 0, weight);
    mix.setWeight(1, 1, 1, weight);
    // The old 5s in the output and the 77 in a channel without a weight must both leave no trace
    // in the result.
    OvPcm mono = pcmOf({a}, {1, 4}), stereo = pcmOf({77, b}, {2, 4}), out = pcmOf({5, 5}, {2, 4});
    mix.mixChannels(1, out, {&mono, &stereo});
    EXPECT_THAT(samplesOf(out), testing::ElementsAre(0, sum)) << weight << ' ' << a;
    // The inputs must come in the order given to init, since their channel counts are checked, and
    // the buffers must hold the requested number of samples.
    EXPECT_ASSERTION(mix.mixChannels(1, out, {&stereo, &mono}));
    EXPECT_ASSERTION(mix.mixChannels(2, out, {&mono, &stereo}));
  }
}

TEST(AudioMix, StoresItsWeightsAndRefusesThoseThatDoNotFit) {
  OvAudioMix mix;
  ASSERT_EQ(mix.initLinear(AnyVector(2, 1)), OV_OK);
  // 32768 * 65536 is 2^31, one more than a signed 32-bit weight can hold, while 32767 is still
  // accepted above.
  for (const double weight : {32768.0, -32768.0, std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(mix.setWeight(0, 0, 0, weight), OV_ERR_INVALID_ARG);
  }
  EXPECT_EQ(mix.setWeight(3, 0, 0, 1), OV_ERR_INVALID_ARG);
  EXPECT_EQ(mix.setWeight(0, -1, 0, 1), OV_ERR_INVALID_ARG);
  EXPECT_EQ(mix.setWeight(0, 0, 2, 1), OV_ERR_INVALID_ARG);
  AnyDict state;
  mix.store(state);
  EXPECT_EQ(state["weights"], AnyDict("0_0_0", 65536LL, "1_0_1", 65536LL, "2_1_0", 65536LL));

  // A key with two parts and a key for output 9 are passed over, and a value too large for a
  // weight reads as 0. The restore still succeeds.
  state.ensureDict("weights").update({{"0_1", 5LL}, {"9_0_0", 5LL}, {"1_0_0", LLONG_MAX}});
  OvAudioMix copy;
  ASSERT_EQ(copy.restore(state), OV_OK);
  EXPECT_EQ(copy.weight(2, 1, 0), 65536.0);
  EXPECT_EQ(copy.weight(1, 0, 0), 0.0);
  EXPECT_EQ(copy.maxNrInChannels(1), 1);
  for (const AnyDict& change : {AnyDict("nrOutChannels", 0), AnyDict("nrInStreams", -1), AnyDict("name", "x"),
                                AnyDict("nrInStreams", INT_MAX, "maxNrInChannels", INT_MAX)}) {
    // Each change spoils a fresh copy of a state that restored well. In the last one the product
    // of the two counts does not fit an int. A failed restore leaves the mix without output
    // channels.
    AnyDict bad = state;
    bad.update(change);
    EXPECT_EQ(copy.restore(bad), OV_ERR_FAILED);
    EXPECT_EQ(copy.nrOutChannels(), 0);
  }
}

TEST(AudioMixSetup, SurvivesAMetafile) {
  const TempDir dir;
  const Any a = dir / "a.wav", b = dir / "b.wav";
  OvAudioMixDecSetup setup;
  EXPECT_EQ(setup.setNrOutChannels(17), OV_ERR_FAILED);
  setup.setNrOutChannels(2);
  setup.setInFileNames(AnyVector(a, b, dir / "unused.wav"));
  setup.setWeight(0, b, 2, 0, 1.0);
  // The second call for the same source replaces the first, and saving keeps three decimals:
  // 0.3333 comes back as 0.333.
  setup.setWeight(0, b, 2, 0, 0.3333);
  setup.setWeight(1, 0, 0, 1, 1.0);
  setup.setWeight(1, 1, 0, 0, 1.0);
  setup.setChannelPosition(0, "L");
  setup.setDecoder(a, "wavdec");
  setup.setStart(b, 2, MediaTime(1.5, OV_TIMESCALE));
  FiltersState filters;
  filters.appendFilter("on", AnyDict("name", "on", "_on", 1));
  // A filter that is switched off is not saved, so just "on" returns.
  filters.appendFilter("off", AnyDict("name", "off", "_on", 0));
  setup.setFilters(a, 0, filters);
  EXPECT_EQ(setup.setWeight(2, a, 0, 0, 1.0), OV_ERR_FAILED);
  EXPECT_EQ(setup.setWeight(0, Any("other"), 0, 0, 1.0), OV_ERR_FAILED);
  EXPECT_EQ(setup.setDecoder(Any("other"), "wavdec"), OV_OK);

  // The locale stays active for both saving and loading, because the numbers in the file must use
  // a point whatever the locale says.
  const CommaLocale locale;
  ASSERT_EQ(setup.save(dir / "mix.qlx"), OV_OK);
  OvAudioMixDecSetup loaded;
  ASSERT_EQ(loaded.load(dir / "mix.qlx"), OV_OK);
  // Output 0 refers to stream 2 of b first, then output 1 to a and to stream 0 of b. That gives
  // the files b, a and the streams 2, 0; the file without a weight is gone.
  EXPECT_EQ(loaded.inFileNames(), AnyVector(b, a));
  EXPECT_EQ(loaded.getFileActiveStreams(b), AnyVector(2, 0));
  EXPECT_STREQ(loaded.decoder(a), "wavdec");
  EXPECT_EQ(loaded.decoder(b), nullptr);
  EXPECT_EQ(loaded.startPoint(b, 2).seconds(), 1.5);
  EXPECT_EQ(loaded.startPoint(b, 0), MediaTime());
  EXPECT_EQ(loaded.filters(a, 0)->names(), AnyVector(Any("on")));
  EXPECT_EQ(loaded.filters(b, 0), nullptr);
  AnyDict state;
  loaded.store(state);
  const AnyDict source("src", b, "stream", 2, "channel", 0, "weight", 0.333);
  EXPECT_EQ(state.getVector("outChannels")[0], AnyDict("pos", "L", "source", AnyVector(Any(source))));

  // New file names drop the weights, even those of a file that stays in the list, but keep the
  // number of output channels.
  loaded.setInFileNames(AnyVector(a, b));
  EXPECT_EQ(loaded.nrOutChannels(), 2);
  EXPECT_TRUE(loaded.getFileActiveStreams(b).empty());
  EXPECT_EQ(loaded.load(dir / "missing.qlx"), OV_ERR_FILE_READ);
  EXPECT_EQ(loaded.load(dir.write("empty.qlx", "<Metafile/>")), OV_ERR_FAILED);
}

}  // namespace
