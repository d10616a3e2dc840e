/*
 * Builds video and audio pipes from job descriptions and checks which filters are chosen, in what
 * order and with which parameters. Most pipe tests compare the filter names as one string, and
 * some also push test frames or samples through to see that the chain really works. Plugin modules
 * are simulated through control(), which sets answers and failures beforehand and records calls
 * for later checks. The remaining tests cover encoder setup, stream reports, delay corrections,
 * time point rescaling and luma correction.
 */
#include "core/codec/encoder.h"
#include "core/codec/muxer.h"
#include "core/transcode/process_util.h"
#include "core/transcode/y_swing_correct.h"
#include "tests/plugin/signal.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"
#include "tests/support/pcm.h"
#include "tests/support/pipes.h"

namespace {

using Rate = OvFramerate;

// With the default rates and equal heights, input and output are identical, so a test varies just
// the property it is about.
VideoJobDescription videoJob(int inHeight, int outHeight, const Rate& in = Rate::f25p(),
                             const Rate& out = Rate::f25p()) {
  VideoJobDescription job;
  job.inWidth = job.outWidth = 64;
  job.inFourCC = job.outFourCC = OV_FCC_I420;
  job.inHeight = inHeight;
  job.outHeight = outHeight;
  job.inFramerate = in;
  job.outFramerate = out;
  return job;
}

// A nonzero front puts the filter ahead of the built-in chain, otherwise it goes behind; position
// sorts in ascending order, and on = 0 disables the entry.
AnyDict custom(const char* name, int front = 0, int position = 0, int on = 1) {
  return {{"name", name}, {"_on", on}, {"_front", front}, {"_position", position}};
}

class PipeSetup : public EngineTest {
 protected:
  static CodecPtr<OvVProcessPipe> videoPipe(const VideoJobDescription& job) {
    return CodecPtr<OvVProcessPipe>(OvProcessUtil::createVideoPipe(job));
  }
  CodecPtr<OvAProcessPipe> audioPipe(const AudioJobDescription& job) {
    return CodecPtr<OvAProcessPipe>(OvProcessUtil::createAudioPipe(job, startCut));
  }

  // Written by createAudioPipe when a delay has to be realised as a cut instead of a filter.
  MediaTime startCut;
};

TEST_F(PipeSetup, AVideoPipeExistsOnlyWhenSomethingDiffers) {
  // Rates of 25 and 25.0005 count as equal, and a disabled filter or an empty custom list adds
  // nothing, so no pipe is created.
  VideoJobDescription job = videoJob(48, 48, Rate::f25p(), Rate(25.0005));
  job.filters = {{"flipper", custom("flipper", 0, 0, 0)}, {"customFilters", AnyVector()}};
  EXPECT_FALSE(videoPipe(job));
  EXPECT_EQ(OvProcessUtil::createVideoPipeMV(job, 2), nullptr);
  job.topBlanking = 2;
  EXPECT_EQ(videoPipe(job)->filter(0)->getParam("topBlankingLines"), Any(2));
  EXPECT_ASSERTION(OvProcessUtil::createVideoPipeAux(job, "scaler", false), "invalid name for vprocess module");
}

TEST_F(PipeSetup, AHalvedFieldIsNotTakenForStandardDefinition) {
  VideoJobDescription job = videoJob(1080, 1080, Rate::f50i(), Rate::f25p());
  job.filters.set("deinterlace", AnyDict("name", "deinterlace", "_on", 1, "state", AnyDict("deinterlace", "top")));
  const auto pipe = videoPipe(job);
  ASSERT_EQ(filterNames(pipe.get()), "deinterlace scaler");
  // The flat colour survives scaling unchanged, so a pixel difference would reveal a matrix
  // conversion. One could slip in if the 540 lines left after deinterlacing were used to guess the
  // matrix instead of the source's 1080.
  OvFrame frame = flatFrame(OV_FCC_I420, 64, 1080, {100, 60, 200});
  frame.frameNumber = 0;
  ASSERT_EQ(pipe->writeFrame(&frame), OV_OK);
  // The frame was already written by hand, so no decoder is needed.
  ASSERT_EQ(pipe->process(nullptr, 0), OV_OK);
  EXPECT_TRUE(samePixels(*pipe->getFramePtr(), frame));

  // No deinterlacer is requested here. One is added for 480 output lines, which a 540-line field
  // can cover, but not for 576, which it cannot.
  EXPECT_EQ(filterNames(videoPipe(videoJob(1080, 480, Rate::f50i(), Rate::f25p())).get()), "deinterlace scaler");
  EXPECT_EQ(filterNames(videoPipe(videoJob(1080, 576, Rate::f50i(), Rate::f25p())).get()), "scaler");
}

TEST_F(PipeSetup, ANegativeDelayBecomesACutAtTheStart) {
  AudioJobDescription job;
  job.inBitsPerSample = job.outBitsPerSample = 16;
  job.inSamplerate = job.outSamplerate = 48000;
  job.inChannels = job.outChannels = 2;
  AnyDict delay = custom("adelay");
  // The delay is in milliseconds: -250 gives a start cut of 0.25 seconds and no adelay filter.
  delay.set("delay", -250);
  job.customFilters.append(delay);
  EXPECT_THAT(filterNames(audioPipe(job).get()), testing::Not(testing::HasSubstr("adelay")));
  EXPECT_EQ(startCut.seconds(), 0.25);
}

// Dropping frames before scaling and adding them after it leaves fewer frames to scale. Weaving
// and pulldown come after the scaler, so that it still sees progressive frames. Output counts
// round up: 12 frames from 24 to 29.97 per second give 14.985, hence 15.
TEST_F(PipeSetup, RateConvertersStandWhereTheySaveWorkAndKeepFieldsIntact) {
  const struct {
    Rate in;
    Rate out;
    const char* filters;
    int weaves;
    int pullsDown;
    int framesOut;
  } cases[] = {
      {Rate::f29p(), Rate::f25p(), "frconvert scaler", 0, 0, 11},
      {Rate::f25p(), Rate::f29p(), "scaler frconvert", 0, 0, 15},
      {Rate::f50p(), Rate::f50i(), "scaler frconvert", 1, 0, 6},
      {Rate::f60p(), Rate::f50i(), "scaler frconvert frconvert", 1, 0, 5},
      {Rate(50.0, OV_TOP_FIELD_FIRST), Rate::f50i(), "frconvert scaler", 0, 0, 6},
      {Rate::f23p(), Rate::f59i(), "scaler frconvert", 0, 1, 15},
      {Rate::f23p(), Rate::f60i(), "scaler frconvert frconvert", 0, 1, 16},
      {Rate::f24p(), Rate::f59i(), "scaler frconvert frconvert", 0, 1, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const auto pipe = videoPipe(videoJob(48, 96, c.in, c.out));
    ASSERT_EQ(filterNames(pipe.get()), c.filters);
    // The second argument is 0 for two filters and 1 for three, which selects the converter that
    // weaves or pulls down when there are two of them.
    const Any main = pipe->filterByName("frconvert", pipe->count() - 2)->getParam("info");
    EXPECT_EQ(main.asDict()["interlaceHalfFps"], Any(c.weaves));
    EXPECT_EQ(main.asDict()["pulldown3_2"], Any(c.pullsDown));

    const auto decoder = testDecoder({{"framerate", c.in}, {"frames", 12}});
    // The loop ends when process stops returning OV_OK at the end of the 12 frames; each finished
    // frame must be popped before the next one is requested.
    for (; pipe->process(decoder.get(), 0) == OV_OK; pipe->pop()) {
      EXPECT_EQ(pipe->getFramePtr()->height(), 96);
      EXPECT_EQ(pipe->getFramePtr()->framerate, c.out);
    }
    EXPECT_EQ(pipe->totalOut(), c.framesOut);
  }
}

// A matrix of 0 in the job lets the height decide: 576 lines suggest 1, while 720 and 1080 suggest
// 2. If both sides then agree, the filter gets 0 and 0. For example, 1080 lines with an explicit 1
// going to 576 lines need no change.
TEST_F(PipeSetup, TheMatrixChangesWhenTheJobSaysSoOrItsHeightsSuggestIt) {
  const struct {
    int inHeight, inMatrix, outHeight, outMatrix, inItu, outItu;
  } cases[] = {{1080, 0, 576, 0, 2, 1}, {576, 0, 720, 0, 1, 2}, {576, 2, 576, 1, 2, 1}, {1080, 1, 1080, 2, 1, 2},
               {1080, 1, 576, 0, 0, 0}, {576, 0, 720, 1, 0, 0}, {1080, 0, 720, 0, 0, 0}};
  for (const auto& c : cases) {
    VideoJobDescription job = videoJob(c.inHeight, c.outHeight);
    job.inMatrix = c.inMatrix;
    job.outMatrix = c.outMatrix;
    const auto pipe = videoPipe(job);
    EXPECT_EQ(AnyVector(pipe->filter(0)->getParam("inITU"), pipe->filter(0)->getParam("outITU")),
              AnyVector(c.inItu, c.outItu))
        << &c - cases;
  }
}

TEST_F(PipeSetup, APluginsScalerWinsOverTheBuiltInOne) {
  const_cast<OvPlugin*>(addModule("scaler", "testvfilter")->plugin())->setAttr("filename", "fast_plugin.so");
  const LogCapture log;
  const auto pipe = videoPipe(videoJob(48, 96));
  // The value was recorded by the simulated module, which proves that the plugin's scaler was
  // configured.
  EXPECT_EQ(control().lastSet("scaler", "outHeight"), Any(96));
  EXPECT_TRUE(log.contains("Using user supplied scaler:fast_plugin.so"));
}

TEST_F(PipeSetup, CustomFiltersSurroundTheChainAndBadOnesAreReported) {
  for (const char* name : {"a", "b", "c"}) addModule(name, "testvfilter");
  VideoJobDescription job = videoJob(48, 96, Rate::f50p());
  // The disabled "a" is skipped silently. An unknown name, a sink and an audio filter each log an
  // error, which makes three; the bare 5 is ignored without that message.
  job.filters.set("customFilters", AnyVector(custom("a", 0, 2), custom("b", 0, 1), custom("c", 1), custom("a", 1, 0, 0),
                                             custom("missing"), custom("filesink"), custom("testafilter"), 5));
  const LogCapture log;
  EXPECT_EQ(filterNames(videoPipe(job).get()), "c frconvert scaler b a");
  EXPECT_EQ(log.count("non existent filter", OV_LOG_ERROR), 3);

  control().fail("a.open");
  EXPECT_ASSERTION(videoPipe(job));
  // One "a" belonged to the first pipe, the other to the pipe whose construction failed, so a
  // failed build must also release its filters.
  EXPECT_EQ(control().count("a.destroy"), 2);
}

TEST_F(PipeSetup, TheEncoderDeinterlacesWhatThePipeLeavesInterlaced) {
  const LogCapture log;
  const auto encoder = configured<OvVideoEncoder>("testvenc");
  // The input is interlaced and the output progressive, and no pipe is passed, so deinterlacing is
  // left to the encoder.
  const VideoJobDescription job = videoJob(48, 48, Rate::f50i());
  OvProcessUtil::adjustVideoEncoder(job, nullptr, *encoder);
  EXPECT_TRUE(log.contains("Suggesting usage of deinterlace filter", OV_LOG_WARNING));

  control().answer("testvenc", "canDeinterlace", 1);
  OvProcessUtil::adjustVideoEncoder(job, nullptr, *encoder);
  OvProcessUtil::adjustVideoEncoder(videoJob(48, 48), nullptr, *encoder);
  // The interlaced job switches deinterlacing on and the progressive one explicitly switches it
  // off, without a further warning.
  EXPECT_EQ(control().arguments("testvenc.set.deinterlaceVideo"), AnyVector(1, 0));
  EXPECT_EQ(log.count("Suggesting"), 1);
}

AnyDict channel(int index) { return {{"channel", index}}; }

TEST_F(PipeSetup, TheResamplerWorksOnTheFewerChannels) {
  // Entry i lists the sources of output channel i; a single source may be given directly or as a
  // vector of one.
  const AnyVector identity(channel(0), AnyVector(Any(channel(1))));
  // Going from 1 to 2 channels resamples first, going from 6 to 2 mixes down first, so srconvert
  // handles the smaller number either way. Converting 16-bit audio needs an aquant at both ends,
  // and unusable custom filters leave the pipe empty.
  const std::pair<AudioJobDescription, const char*> cases[] = {
      {{16, 48000, 2, 16, 48000, 2, identity, {}}, ""},
      {{32, 48000, 2, 16, 48000, 2, {}, {}}, "aquant"},
      {{16, 48000, 2, 16, 48000, 2, AnyVector(channel(1), channel(0)), {}}, "aquant chconvert aquant"},
      {{16, 44100, 1, 16, 48000, 2, AnyVector(channel(0), Any()), {}}, "aquant srconvert chconvert aquant"},
      {{16, 44100, 6, 16, 48000, 2, identity, AnyVector(custom("testafilter"), custom("testafilter", 1))},
       "aquant testafilter chconvert srconvert testafilter aquant"},
      {{16, 48000, 2, 16, 48000, 2, {}, AnyVector(custom("testvfilter"), custom("missing"))}, ""},
  };
  for (const auto& [job, filters] : cases) EXPECT_EQ(filterNames(audioPipe(job).get()), filters);
}

TEST_F(PipeSetup, TheConnectionMatrixReachesTheSamples) {
  // Output 0 takes input 1, output 2 mixes both inputs, and outputs 1 and 3 stay silent. Going
  // from 16 to 24 bits multiplies by 256; the mix halves that to 128, as the first sample of input
  // 0 adds nothing.
  const AnyVector matrix(channel(1), Any(), AnyVector(channel(0), channel(1)), AnyVector());
  const auto pipe = audioPipe({16, 48000, 2, 24, 48000, 4, matrix, {}});
  ASSERT_EQ(pipe->open(), OV_OK);
  ASSERT_EQ(pipe->process(testDecoder().get(), 0, 1), OV_OK);
  EXPECT_THAT(samplesOf(*pipe->getPcmPtr()),
              testing::ElementsAre(testSample(0, 1) * 256, 0, testSample(0, 1) * 128, 0));
}

TEST_F(PipeSetup, OnlyFiltersThatAskGetTheStreamReport) {
  addModule("asks", "testafilter");
  const auto pipe = audioPipe({16, 48000, 1, 16, 48000, 1, {}, AnyVector(custom("asks"), custom("testafilter"))});
  const auto decoder = testDecoder({}, {{"channels", 1}});
  OvProcessUtil::applyStreamReport(pipe.get(), decoder.get(), 0, 0, 100);
  // Without a filter that asks for it, the decoder must not be read at all, since the report costs
  // a pass over the samples.
  EXPECT_EQ(control().count("testdec.readSamples"), 0);

  control().answer("asks", "_needsReport", 1);
  control().fail("asks.set._streamReport", OV_ERR_INVALID_PARAM);
  const LogCapture log;
  // The peak is 20 * log10(3199 / 32768), about -20.21 dB. The filter refuses the report, which is
  // logged as an error and does not stop the call.
  OvProcessUtil::applyStreamReport(pipe.get(), decoder.get(), 0, 0, 3199);
  // The ramp has reached 3199 of 32768.
  EXPECT_NEAR(control().lastSet("asks", "_streamReport").asDict().getDouble("peakLeveldB"), -20.21, 0.01);
  EXPECT_EQ(log.count("claimed that it needs stream report", OV_LOG_ERROR), 1);
  OvProcessUtil::applyStreamReport(pipe.get(), decoder.get(), 1, 0, 100);
  EXPECT_TRUE(log.contains("Can not get audio stream report"));
}

TEST_F(PipeSetup, SmartRenderDelaysAreShiftedSoThatNoneIsNegative) {
  control().answer("testmux", "maxStreams", AnyDict("vids", 1, "auds", 2, "subs", 0, "total", 3));
  const auto muxer = configured<OvMuxer>("testmux");
  const auto encoder = configured<OvAudioEncoder>("testaenc");
  muxer->addStream(OV_STREAM_VIDEO, {});
  muxer->addStream(OV_STREAM_AUDIO, {});
  // Only the second audio stream has an encoder, so the delay set below applies to it alone and
  // the other streams count as 0.
  encoder->attachOutStream(muxer->addStream(OV_STREAM_AUDIO, {}));
  const auto ticks = [](int n) { return MediaTime(n, OV_TIMESCALE); };
  const auto corrections = [&](int delay) {
    encoder->setParam("smartRenderDelay", ticks(delay));
    // The stale entry shows that the result dictionary is cleared even when there is nothing to
    // correct.
    AnyDict out("stale", 1);
    OvProcessUtil::calculateSRAudioDelayCorrections(muxer.get(), out);
    return out;
  };
  EXPECT_EQ(corrections(0), AnyDict());
  // Each stream gets the largest delay minus its own. With delays 0, 0 and 2 that is 2, 2 and 0;
  // with 0, 0 and -3 it is 0, 0 and 3.
  EXPECT_EQ(corrections(2), AnyDict("video", AnyVector(Any(ticks(2))), "audio", AnyVector(ticks(2), ticks(0))));
  EXPECT_EQ(corrections(-3), AnyDict("video", AnyVector(Any(ticks(0))), "audio", AnyVector(ticks(0), ticks(3))));
}

TEST(TimePoints, KeepTheKindOfTheFirstAndAreTruncated) {
  AnyVector out(7, 8, 9);
  OvProcessUtil::rescaleTimePoints({}, {25, 1}, {50, 1}, &out);
  // Empty input leaves the output vector as it was.
  EXPECT_EQ(out.size(), 3);
  // 25 and 50 frames at 25 per second are 1 and 2 seconds, or 29.97 and 59.94 frames at the new
  // rate, cut to 29 and 59. The first value is a plain int, so both results are too.
  OvProcessUtil::rescaleTimePoints(AnyVector(25, 50LL), {25, 1}, {30000, 1001}, &out);
  EXPECT_EQ(out, AnyVector(29, 59));
  // A 64-bit first value makes every result 64-bit, which the doubled 6000000000 needs.
  OvProcessUtil::rescaleTimePoints(AnyVector(3000000000LL, 1), {25, 1}, {50, 1}, &out);
  EXPECT_EQ(out, AnyVector(6000000000LL, 2LL));
  EXPECT_ASSERTION(OvProcessUtil::rescaleTimePoints(AnyVector(1.0, 2.0), {25, 1}, {50, 1}, &out));
}

TEST(YSwingCorrect, MapsOnlyTheLumaOfY216) {
  const YSwingCorrect corrector;
  // Full range 0 to 65535 is squeezed into 4096 to 60160, so 32768 becomes 4096 + 32768 * 56064 /
  // 65535, about 32128. The extreme chroma values must stay untouched.
  for (const auto& [full, studio] : {std::pair(0, 4096), {32768, 32128}, {65535, 60160}}) {
    OvFrame frame = flatFrame(OV_FCC_Y216, 6, 2, {full, 1, 65535}, 8);
    EXPECT_EQ(corrector.correct(frame), OV_OK);
    EXPECT_TRUE(samePixels(frame, flatFrame(OV_FCC_Y216, 6, 2, {studio, 1, 65535})));
  }
  // Other formats are accepted and left alone. The comparison relies on noiseFrame giving the same
  // pixels for the same arguments.
  OvFrame other = noiseFrame(OV_FCC_W016, 6, 2);
  EXPECT_EQ(corrector.correct(other), OV_OK);
  EXPECT_TRUE(samePixels(other, noiseFrame(OV_FCC_W016, 6, 2)));
}

}  // namespace
