/*
 * Runs a chain of audio filters through OvAProcessPipe and checks how much input it reads, what
 * comes out, what it counts and which error codes it returns. The fixture holds one pipe; tests
 * add filters, open the pipe, then let process() pull samples from a scripted decoder. Finished
 * samples stay in getPcmPtr() until consume() takes them away, so a later, smaller request may
 * need no reading. Tests with several cases replace the pipe and clear the shared control records
 * or rules, so that one case does not leak into the next.
 */
#include "tests/plugin/signal.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/pcm.h"
#include "tests/support/pipes.h"

namespace {

class AudioPipe : public EngineTest {
 protected:
  // The release() gives up ownership to the pipe, so the returned pointer is borrowed and must not
  // be used once the pipe is reset.
  OvAudioFilter* add(const char* name, const AnyDict& params = AnyDict()) {
    OvAudioFilter* filter = configured<OvAudioFilter>(name, params).release();
    pipe->insertFilter(filter, -1);
    return filter;
  }

  // The resampler needs 32-bit samples when the rates differ, hence the widening before it and the
  // narrowing to 16 bits after it. A failed ASSERT here ends just this helper; the calling test
  // runs on.
  void openResampling(int in, int out) {
    add("aquant", {{"outBitsPerSample", 32}});
    add("srconvert", {{"inSamplerate", in}, {"outSamplerate", out}});
    add("aquant", {{"outBitsPerSample", 16}});
    ASSERT_EQ(pipe->open(), OV_OK);
  }

  // Takes the sample count from the first recorded read. At least one read must be on record,
  // since front() of an empty vector is undefined.
  static int firstRead() { return control().arguments("testdec.readSamples").front().asVector()[0].asInt32(); }

  CodecPtr<OvAProcessPipe> pipe{OvAProcessPipe::create()};
};

TEST_F(AudioPipe, ReadsWhatIsAskedAndFillsTheEndWithSilence) {
  add("testafilter");
  pipe->open();
  const auto decoder = testDecoder({}, {{"samples", 1000LL}, {"channels", 1}, {"bitsPerSample", 8}});
  EXPECT_EQ(pipe->getPcmPtr(), nullptr);
  EXPECT_EQ(pipe->process(decoder.get(), 0, 5), OV_OK);
  EXPECT_EQ(pipe->process(decoder.get(), 0, 4), OV_OK);
  // One read is on record for two calls: the five samples of the first still cover the request for
  // four.
  EXPECT_EQ(control().arguments("testdec.readSamples"), AnyVector(Any(AnyVector(5, 0))));

  EXPECT_EQ(pipe->process(decoder.get(), 0, 1600), OV_ERR_END_OF_STREAM);
  // The vector starts as zeros, so the 600 samples past the decoder's 1000 are expected as
  // silence.
  std::vector<int32_t> expected(1600);
  for (int i = 0; i < 1000; ++i) expected[i] = testSample(i, 0) >> 8;
  EXPECT_EQ(samplesOf(*pipe->getPcmPtr()), expected);
  EXPECT_EQ(pipe->getPcmPtr()->meta, 1000);
  // The silence counts as input too: 1600, not 1000.
  EXPECT_EQ(pipe->totalIn(), 1600);
  EXPECT_EQ(pipe->totalOut(), 1600);
}

TEST_F(AudioPipe, ResamplesAWholeStreamInStepAndFlushesItsEnd) {
  // The first read follows the ratio where the request is large: 1600 * 48000 / 44100 is 1741.5,
  // and 1920 * 44100 / 48000 is exactly 1764. The requests for 5 and 7 span a few input samples
  // and still read 16.
  const struct {
    int in;
    int out;
    int request;
    int firstRead;
  } cases[] = {{48000, 44100, 1600, 1741}, {48000, 44100, 5, 16}, {44100, 48000, 1920, 1764}, {8000, 48000, 7, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    pipe.reset(OvAProcessPipe::create());
    control().clearRecords();
    openResampling(c.in, c.out);
    constexpr int kInput = 4000;
    const auto decoder = testDecoder({}, {{"samples", int64_t{kInput}}, {"samplerate", c.in}});
    std::vector<int32_t> right;
    // Goes on for 20 input samples past the end, so that the silence after the stream is checked
    // as well.
    while (std::ssize(right) < (kInput + 20) * c.out / c.in) {
      ASSERT_THAT(pipe->process(decoder.get(), 0, c.request), testing::AnyOf(OV_OK, OV_ERR_END_OF_STREAM));
      ASSERT_GE(pipe->samplesReady(), c.request);
      const std::vector<int32_t> ready = channelOf(*pipe->getPcmPtr(), 1);
      right.insert(right.end(), ready.begin(), ready.begin() + c.request);
      pipe->consume(c.request);
    }
    EXPECT_EQ(firstRead(), c.firstRead);
    // The ramp rises by one for each input sample, so a lost or repeated sample would add up.
    for (int i = 0; i < std::ssize(right); ++i) {
      const double position = 1.0 * i * c.in / c.out;
      // Within eight samples of either end the filter window mixes the ramp with silence, so those
      // outputs are not compared.
      if (position > 8 && position < kInput - 8) {
        ASSERT_NEAR(right[i], testSample(0, 1) + position, 2.5) << i;
      } else if (position > kInput + 8) {
        ASSERT_EQ(right[i], 0) << i;
      }
    }
  }
}

TEST_F(AudioPipe, ResamplingFarUpInSmallRequestsReadsOnlyTheInputItUses) {
  // Each request of 16 outputs spans two thirds of an input sample, but each read brings at least 16.
  openResampling(8000, 192000);
  const auto decoder = testDecoder({}, {{"samples", 100000LL}, {"samplerate", 8000}});
  // In total 32000 outputs span 1333 input samples, which makes the bound below 1373. Reading 16
  // for each request would come to 32000.
  constexpr int kRequests = 2000;
  constexpr int kRequest = 16;
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_EQ(pipe->process(decoder.get(), 0, kRequest), OV_OK) << i;
    pipe->consume(kRequest);
  }
  // What the outputs span, with room for one window of 16 taps and one read ahead.
  EXPECT_LE(pipe->totalIn(), kRequests * kRequest / 24 + 16 + 24);
}

TEST_F(AudioPipe, WrittenSamplesMoveOnWithoutADecoder) {
  const OvPcm input = rampPcm(10);
  EXPECT_EQ(pipe->writePcm(&input), OV_ERR_STATE);
  EXPECT_EQ(pipe->process(nullptr, 0, 1), OV_ERR_STATE);
  openResampling(48000, 48000);
  EXPECT_EQ(pipe->writePcm(&input), OV_OK);
  EXPECT_EQ(pipe->samplesReady(), 0);
  EXPECT_EQ(pipe->process(nullptr, 0, 4), OV_OK);
  // Eleven are asked for and ten were written. Without a decoder the end is reported but no
  // silence is added, as the next line shows.
  EXPECT_EQ(pipe->process(nullptr, 0, 11), OV_ERR_END_OF_STREAM);
  EXPECT_EQ(samplesOf(*pipe->getPcmPtr()), samplesOf(input));

  // The capture has to exist before the reset, because destroying the pipe writes the message.
  const LogCapture log;
  pipe.reset();
  EXPECT_TRUE(log.contains("Closing audio processing pipe, read 10 samples, written 10 samples"));
}

TEST_F(AudioPipe, AFailureComesOutAsItsOwnCode) {
  // A second name for the same module lets a failure be aimed at one of the two filters.
  addModule("second", "testafilter");
  const struct {
    const char* event;
    int skip;
    int64_t samples;
  } cases[] = {{"testdec.readSamples", 1, 50},
               {"testafilter.writePcm", 0, 50},
               {"testafilter.writePcm", 1, 50},  // The silence after the end.
               {"second.writePcm", 0, 50}};
  for (const auto& [event, skip, samples] : cases) {
    pipe.reset(OvAProcessPipe::create());
    add("testafilter");
    add("second");
    pipe->open();
    control().fail(event, OV_ERR_UNSUPPORTED, skip);
    EXPECT_EQ(pipe->process(testDecoder({}, {{"samples", samples}}).get(), 0, 100), OV_ERR_UNSUPPORTED) << event;
    // What passed before the failure stays ready: with one call let through, its 50 samples; with
    // none, 0.
    EXPECT_EQ(pipe->samplesReady(), skip * samples) << event;
    control().clearRule(event);
  }
  pipe->close();
  pipe->open();
  // A stream that ends before its first sample is a failure, not 100 samples of silence.
  EXPECT_EQ(pipe->process(testDecoder({}, {{"samples", 0LL}}).get(), 0, 100), OV_ERR_FAILED);
}

TEST_F(AudioPipe, AFailedOpenCanBeTriedAgain) {
  const LogCapture log;
  // An aquant that is open asserts when it is opened again. As it comes before the failing
  // filters, the retries also check that the pipe does not open it twice.
  add("aquant");
  OvAudioFilter* resampler = add("srconvert");
  add("testafilter");
  for (const int rate : {0, -1}) {
    resampler->setParam("outSamplerate", rate);
    EXPECT_EQ(pipe->open(), OV_ERR_FAILED);
  }
  EXPECT_EQ(log.count("invalid samplerates (==0)", OV_LOG_ERROR), 2);
  resampler->setParam("outSamplerate", 48000);
  control().fail("testafilter.open", OV_ERR_FILE_READ);
  EXPECT_EQ(pipe->open(), OV_ERR_FILE_READ);
  control().clearRule("testafilter.open");
  EXPECT_EQ(pipe->open(), OV_OK);
}

}  // namespace
